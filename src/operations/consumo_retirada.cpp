// Consumption and loss (CONSUMO rows booked through the ledger's batch) and product withdrawals
// (TRANSF_PROD_RETIRADO rows, released later in the ERP, no movement).
#include <stdexcept>
#include <vector>

#include "core/clock.h"
#include "database/conexao_padrao.h"
#include "logging/log.h"
#include "operations/const_sql.h"
#include "operations/lancamentos_estoque.h"
#include "operations/lancamentos_sql.h"
#include "operations/linhas_lancamento.h"
#include "operations/movimentacao_estoque.h"
#include "util/datetime.h"
#include "util/json_rows.h"
#include "util/json_values.h"
#include "util/text.h"

namespace velmora::operations {

using namespace velmora::util;
using namespace velmora::core;
using namespace velmora::logging;
using namespace velmora::database;

namespace json = boost::json;
using namespace linhas_lancamento;

namespace {

// The quantity of a consumption row lands in CONSUMO.QUANTIDADE, which the ledger's batch adds to
// the product totals: it must be there and be a number. Every member that names the column
// (in any case) is checked, so no second spelling slips past.
void ExigeQuantidade(const json::object& row) {
  bool presente = false;
  for (const auto& par : row) {
    if (!SameTextCI(par.key(), "QUANTIDADE")) continue;
    presente = true;
    DecimalObrigatorio(&par.value(), "Quantidade");
  }
  if (!presente) DecimalObrigatorio(nullptr, "Quantidade");
}

}  // namespace

std::vector<std::string> SQLConsumoPerda(json::array& jsonReq, DestinoSQL dialect,
                                         const std::string& codFunc, const std::string& flgPerda) {
  const std::vector<std::string> expressoes = {"COD_CONSUMO", "VLR_PRECO_CUSTO", "COD_ESTOQUE"};
  for (size_t i = 0; i < jsonReq.size(); ++i) {
    json::object& row = Linha(jsonReq, i);
    const long long codProd = InteiroObrigatorio(row, "cod_prod", "Código de produto");
    ExigeQuantidade(row);
    RecusaExpressoesDoApp(row, expressoes);
    Adiciona(row, "COD_CONSUMO", const_sql::ProximoConsumo(dialect));
    Adiciona(row, "COD_FUNC", codFunc);
    Adiciona(row, "COD_LOJA", "1");
    Adiciona(row, "PRODUTO_FINAL", "0");
    Adiciona(row, "FLG_PERDA", flgPerda);
    Adiciona(row, "DATA", DataDocumento(dialect));
    Adiciona(row, "HORA", FormatTime(Now()));
    Adiciona(row, "VLR_PRECO_CUSTO", const_sql::CustoProdutoConsumo(dialect, codProd));
    Adiciona(row, "CHK_ESTOQUE", "P");
    std::string estoque = "(";
    estoque += const_sql::TipoEstoqueAtivoProduto(dialect, codProd);
    estoque += ')';
    Adiciona(row, "COD_ESTOQUE", estoque);
  }
  std::vector<std::string> sql;
  GerarSQLInsert(jsonReq, "CONSUMO", {}, sql, ColunasExpressao::Lista(expressoes), dialect);
  return sql;
}

std::vector<std::string> SQLRetiradaProdutos(json::array& jsonReq, DestinoSQL dialect,
                                             const std::string& codFunc) {
  for (size_t i = 0; i < jsonReq.size(); ++i) Linha(jsonReq, i);
  AdicionaCampo(jsonReq, "COD_LOJA", "1");
  AdicionaCampo(jsonReq, "CHK_LIBERADO", "F");
  AdicionaCampo(jsonReq, "COD_FUNC", codFunc);
  AdicionaCampo(jsonReq, "DATA", DataDocumento(dialect));
  // The renamed member carries its value as text: a JSON number's text with a decimal point, not
  // the application's decimal comma, which no database reads as a number.
  for (json::value& r : jsonReq)
    if (json::value* q = BuscaValor(r.get_object(), "quantidade"); q && q->is_double())
      *q = json::string(NumberForSql(q->get_double()));
  RenomeiaCampo(jsonReq, "quantidade", "QTDE_PRODUTO");
  // The server adds no expression here, so every value of the app goes in as a literal.
  std::vector<std::string> sql;
  GerarSQLInsert(jsonReq, "TRANSF_PROD_RETIRADO", {}, sql, ColunasExpressao::Nenhuma(), dialect);
  return sql;
}

Resultado<> LancarConsumoPerda(TConexaoPadrao& modulo, const std::string& banco,
                               const std::string& codFunc, const std::string& tipo,
                               const std::string& key, json::array& jsonReq) {
  const bool perda = tipo == "P" || tipo == "S";
  const std::string flgPerda = perda ? "S" : "N";
  const std::string codigo = perda ? "TIRSA_PERDA" : "TIRSA_CONSUMO";

  ConexaoOperacao conexao(modulo, banco, key);
  if (!conexao.Conectada()) return SemConexao();
  Connection& c = *conexao;
  try {
    const std::vector<std::string> sql = SQLConsumoPerda(jsonReq, c.Destino(), codFunc, flgPerda);
    const std::string lote = JuntaSQL(sql);
    TransactionScope transacao(c);
    // The statements draw their numbers themselves, one after the other; the rows they insert are
    // booked in this transaction.
    auto numeracao = TravaNumeracao(c, "CONSUMO");
    auto bilhetagem = TravaBilhetagem(c, "CONSUMO");
    // An empty request sends no statement (drivers differ on an empty batch) and goes on as a
    // posting of nothing: the pending consumption is still booked and the answer is success.
    if (!sql.empty()) {
      try {
        conexao.Modulo().ExecutaComandoSQL(lote, &c);
      } catch (const DatabaseError& e) {
        // The app is answered without a reason; the log has the database's and the batch.
        GravaLog(e.what());
        GravaLog("SQL: " + lote, true);
        return Falha{TipoFalha::Banco, {}, e};
      }
    }
    if (!BilhetarMovimentacoesPendentes(modulo, "CONSUMO", codigo, &c))
      throw std::runtime_error("Erro ao movimentar estoque.");
    transacao.Commit();
    return Feito{};
  } catch (const std::exception& e) {
    Falha falha = FalhaDe("Erro ao lançar consumo/perda: ", e);
    GravaLog(falha.motivo);
    return falha;
  }
}

Resultado<> LancarRetiradaProdutos(TConexaoPadrao& modulo, const std::string& banco,
                                   const std::string& codFunc, json::array& jsonReq,
                                   const std::string& key) {
  ConexaoOperacao conexao(modulo, banco, key);
  if (!conexao.Conectada()) return SemConexao();
  Connection& c = *conexao;
  try {
    const std::vector<std::string> sql = SQLRetiradaProdutos(jsonReq, c.Destino(), codFunc);
    // An empty request posts nothing and answers success, whatever the backend.
    if (sql.empty()) return Feito{};
    TransactionScope transacao(c);
    try {
      conexao.Modulo().ExecutaComandoSQL(JuntaSQL(sql), &c);
    } catch (const DatabaseError& e) {
      GravaLog(e.what());  // the app is answered without a reason
      return Falha{TipoFalha::Banco, {}, e};
    }
    transacao.Commit();
    return Feito{};
  } catch (const std::exception& e) {
    Falha falha = FalhaDe("Erro ao lançar retirada de produtos: ", e);
    GravaLog(falha.motivo);
    return falha;
  }
}

}  // namespace velmora::operations
