// Inventory counts and the product lookup the app uses while counting.
#include <stdexcept>

#include "core/server_info.h"
#include "database/conexao_padrao.h"
#include "logging/log.h"
#include "operations/const_sql.h"
#include "operations/lancamentos_estoque.h"
#include "operations/linhas_lancamento.h"
#include "operations/movimentacao_estoque.h"
#include "util/json_rows.h"
#include "util/json_values.h"

namespace velmora::operations {

using namespace velmora::util;
using namespace velmora::core;
using namespace velmora::logging;
using namespace velmora::database;

namespace json = boost::json;

ResultadoLeitura BuscarInventario(TConexaoPadrao& modulo, const std::string& banco,
                                  const std::string& data, const std::string& idEstoque,
                                  const std::string& key) {
  ConexaoOperacao conexao(modulo, banco, key);
  if (!conexao.Conectada()) return SemConexao();
  try {
    // SQLite keeps date-times as ISO text: a "dd/mm/yyyy" argument is compared as a date-time.
    ParamValue valorData = data;
    if (conexao->Dialect() == SqlDialect::SQLite) {
      const json::value v = json::string(data);
      if (const TDateTime dt = JSONDataHora(&v); dt != 0) valorData = DateTimeValue{dt};
    }
    return conexao.Modulo().GerarJSONTableTexto(
        const_sql::BuscarInventario(conexao->Dialect()), true, conexao.get(),
        {{"data", valorData}, TextParam("id_estoque", idEstoque)});
  } catch (const std::exception& e) {
    Falha falha = FalhaDe("Erro ao buscar inventário: ", e);
    GravaLog(falha.motivo);
    return falha;
  }
}

namespace {

int32_t ProximoNumero(Connection& c, const std::string& sql, const char* coluna) {
  auto q = c.OpenQuery(sql);
  if (!q->Next()) throw std::runtime_error(std::string("Nenhum resultado em ") + coluna + ".");
  return static_cast<int32_t>(q->AsInt64(static_cast<size_t>(q->ColumnIndex(coluna))));
}

// The counted quantity: a JSON number, or a text with either decimal mark; a missing, null or
// empty one counts 0. A text that is no number is refused: read as 0 it would zero the stock
// count of the product.
double QuantidadeContada(const json::value* v) {
  if (!v || v->is_null() || v->is_number()) return JSONDecimal(v);
  if (v->is_string()) {
    std::string t = JSONTexto(v);
    while (!t.empty() && t.front() == ' ') t.erase(t.begin());
    while (!t.empty() && t.back() == ' ') t.pop_back();
    if (t.empty()) return 0;
    if (t.find('.') == std::string::npos)
      for (char& ch : t)
        if (ch == ',') ch = '.';
    double out = 0;
    if (LeDecimal(t, out)) return out;
  }
  throw std::runtime_error("Quantidade inválida: " + json::serialize(*v));
}

void GravaLinhaInventario(TConexaoPadrao& modulo, Connection& c, const json::object& linha) {
  const int32_t idMov = JSONInteiro(BuscaValor(linha, "ID_PRODUTO_MOV"));
  int32_t codInv = JSONInteiro(BuscaValor(linha, "COD_INV"));
  const double quantidade = QuantidadeContada(BuscaValor(linha, "QUANTIDADE"));
  const int32_t codProd = JSONInteiro(BuscaValor(linha, "COD_PROD"));
  const int32_t codEstoque = JSONInteiro(BuscaValor(linha, "COD_ESTOQUE"));
  const int32_t codMotivo = JSONInteiro(BuscaValor(linha, "COD_MOTIVO"));
  const std::string dataTexto = JSONTexto(BuscaValor(linha, "DATA"));
  const TDateTime dataHora = JSONDataHora(BuscaValor(linha, "DATA"));
  // A count must name a product: a missing or non-numeric code would book a movement and a count
  // of product 0.
  if (codProd < 1)
    throw std::runtime_error("Código de produto inválido: " +
                             (BuscaValor(linha, "COD_PROD")
                                  ? json::serialize(*BuscaValor(linha, "COD_PROD"))
                                  : std::string("ausente")));

  if (idMov < 1 || codInv < 1) {
    codInv = ProximoNumero(c, const_sql::ProximoInventario(c.Dialect()), "maxinv");
    BilhetarMovimentacao(modulo, {.documento = codInv,
                                  .codProd = codProd,
                                  .tipo = "I",
                                  .quantidade = quantidade,
                                  .codigo = "TIRSA_INV",
                                  .tabela = "INVENTARIO",
                                  .data = dataTexto,
                                  .estoque = codEstoque,
                                  .conexao = &c,
                                  .adicionaHora = true});
  } else {
    AtualizarQuantidadeMovimentacao(modulo, idMov, &c, quantidade);
  }
  // Without a movement the count cannot be stored. An installation that books no stock skips
  // the row; with the ledger on (a failed booking has thrown already) the count the app names
  // has no movement, and the posting fails rather than answer a count it did not store.
  const int32_t movimento = RetornarIdMovimentacao(modulo, codInv, &c, "I");
  if (movimento == 0) {
    if (!modulo.Chaves().MovimentaEstoque) return;
    throw std::runtime_error("Movimentação de estoque do inventário " + std::to_string(codInv) +
                             " não encontrada.");
  }

  c.ExecuteBatch(const_sql::GravaInventario(c.Dialect()),
                 {IntParam("COD_PROD", codProd), FloatParam("QUANTIDADE", quantidade),
                  IntParam("COD_ESTOQUE", codEstoque), IntParam("COD_MOTIVO", codMotivo),
                  dataHora != 0 ? DateTimeParam("DATA", dataHora) : NullParam("DATA"),
                  IntParam("COD_INV", codInv), IntParam("ID_PRODUTO_MOV", movimento)});
}

}  // namespace

Resultado<> GravarInventario(TConexaoPadrao& modulo, const std::string& banco, json::array& jsonReq,
                             const std::string& key) {
  ConexaoOperacao conexao(modulo, banco, key);
  if (!conexao.Conectada()) return SemConexao();
  Connection& c = *conexao;
  try {
    TransactionScope transacao(c);
    auto numeracao = TravaNumeracao(c, "INVENTARIO");
    for (size_t i = 0; i < jsonReq.size(); ++i)
      GravaLinhaInventario(modulo, c, linhas_lancamento::Linha(jsonReq, i));
    transacao.Commit();
    return Feito{};
  } catch (const std::exception& e) {
    Falha falha = FalhaDe("Erro ao gravar inventário: ", e);
    GravaLog(falha.motivo);
    return falha;
  }
}

ResultadoLeitura ConsultarProduto(TConexaoPadrao& modulo, const std::string& banco,
                                  const std::string& codigo, const std::string& key) {
  ConexaoOperacao conexao(modulo, banco, key);
  if (!conexao.Conectada()) return SemConexao();
  // A long code is a barcode: it must not match a product code.
  const std::string codProd = codigo.size() > 7 ? "-1" : codigo;
  try {
    return conexao.Modulo().GerarJSONTableTexto(
        const_sql::ConsultarProduto(conexao->Dialect()), true, conexao.get(),
        {TextParam("cod_prod", codProd), TextParam("codigo", codigo)});
  } catch (const std::exception& e) {
    // Answered as [], the reason only in the log.
    GravaLog(std::string("Erro ao consultar produto: ") + e.what());
    return FalhaCom({}, e);
  }
}

}  // namespace velmora::operations
