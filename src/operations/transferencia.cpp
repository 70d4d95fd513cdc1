// Transfers of products between stock types: a TRANSFERE_NOTA with its TRANSFERE_ITEM rows, and
// for the stock-collector app the exit and entry movements of every item.
#include <memory>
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
#include "util/json_values.h"
#include "util/sql_text.h"

namespace velmora::operations {

using namespace velmora::util;
using namespace velmora::core;
using namespace velmora::logging;
using namespace velmora::database;

namespace json = boost::json;
using namespace linhas_lancamento;

namespace {

constexpr const char* kErroTransferencia = "Erro ao lançar transferência: ";

// Reads the named column of the query's first row as the next number. An empty result throws, so
// no row is written under a number nobody assigned.
int32_t Proximo(Connection& c, const std::string& sql, const char* coluna) {
  auto q = c.OpenQuery(sql);
  if (!q->Next()) throw std::runtime_error(std::string("Nenhum resultado em ") + coluna + ".");
  return static_cast<int32_t>(q->AsInt64(static_cast<size_t>(q->ColumnIndex(coluna))));
}

struct ItemPendente {
  int32_t codItem = 0, codProd = 0, codOrig = 0, codDest = 0;
  double quantidade = 0;
};

// The server's additions to item i (index from 0); the expressions are built from the parsed
// product code and quantity only.
void CompletaItem(json::object& row, SqlDialect dialect, int32_t item, int32_t nota,
                  const std::string& codFunc, const std::string& flag) {
  const long long codProd = InteiroObrigatorio(row, "cod_prod", "Código de produto");
  const double quantidade = DecimalObrigatorio(row, "quantidade", "Quantidade");
  const int32_t codOrig = JSONInteiro(row.if_contains("cod_orig"));
  const int32_t codDest = JSONInteiro(row.if_contains("cod_dest"));
  // These are the four columns that SQLItensTransferencia declares as expressions, whose text
  // enters the statement as SQL. The check must come before the server adds its own expressions to
  // the same row, and the two lists must stay equal.
  RecusaExpressoesDoApp(row, {"VLR_UNITARIO", "VLR_TOTAL", "COD_ORIG", "COD_DEST"});

  const TDateTime agora = Now();
  Adiciona(row, "ITEM", std::to_string(item));
  Adiciona(row, "COD_FUNC", codFunc);
  Adiciona(row, "COD_NOTA", std::to_string(nota));
  Adiciona(row, "COD_LOJA", "1");
  Adiciona(row, "DATA", DataDocumento(dialect));
  Adiciona(row, "HORA", FormatTime(agora));
  Adiciona(row, "VLR_UNITARIO", const_sql::CustoProdutoTransferencia(codProd));
  Adiciona(row, "VLR_TOTAL", const_sql::TotalItemTransferencia(codProd, DecimalSQL(quantidade)));
  Adiciona(row, "CHK_ESTOQUE", flag);
  // A positive code from the app is kept. Zero or less counts as no origin, and a query on the
  // product supplies it; the parentheses let that query stand as a single value in the insert.
  if (codOrig <= 0) {
    std::string origem = "(";
    origem += const_sql::TipoEstoqueAtivoProduto(dialect, codProd);
    origem += ')';
    Adiciona(row, "COD_ORIG", origem);
  }
  if (codDest <= 0) Adiciona(row, "COD_DEST", const_sql::kEstoqueLoja);
}

// Posts the note, its items and, for flag "P", their movements in one transaction, and returns the
// note's number. Errors leave as exceptions, which skip the Commit at the end; the two callers
// below differ in how they report them.
int32_t Lanca(TConexaoPadrao& modulo, Connection& c, const std::string& codFunc,
              const std::string& flag, const std::string& origem, json::array& jsonReq) {
  const SqlDialect dialect = c.Dialect();
  TransactionScope transacao(c);
  // The next numbers are read by one statement and used by a later one, so two postings at once
  // could otherwise pick the same number. Both objects live until the function ends, which is
  // after the Commit. Keep the order, note before item, wherever both are taken.
  auto numeracaoNota = TravaNumeracao(c, "TRANSFERE_NOTA");
  auto numeracaoItem = TravaNumeracao(c, "TRANSFERE_ITEM");
  const int32_t nota = Proximo(c, const_sql::ProximaNotaTransferencia(dialect), "nt");
  c.ExecuteBatch(const_sql::kInsereNotaTransferencia,
                 {IntParam("p0", nota), DateTimeParam("p1", static_cast<int64_t>(Now())),
                  TextParam("p2", codFunc), IntParam("p3", 0), IntParam("p4", 0)});
  // One number is read and the rows count on from it: with 501 and three rows, the items become
  // 501, 502 and 503. This holds as long as nobody else numbers items in the meantime.
  const int32_t primeiro = Proximo(c, const_sql::ProximoItemTransferencia(dialect), "it");
  const std::vector<std::string> sql =
      SQLItensTransferencia(jsonReq, c.Destino(), primeiro, nota, codFunc, flag);
  const std::string lote = JuntaSQL(sql);
  GravaLog("SQL TRANSFERENCIA: " + lote, true);
  modulo.ExecutaComandoSQL(lote, &c);
  // Has to follow the item rows: it receives nothing but the note's number, so it must find the
  // rest in the database.
  c.ExecuteBatch(const_sql::AtualizaNotaTransferencia(dialect), {IntParam("COD_NOTA", nota)});

  // With another flag, such as the "F" of a note stored without booking, the note and its items
  // are saved and no movement is made here.
  if (flag == "P") {
    std::vector<ItemPendente> itens;
    {
      // The items are read back instead of taken from the JSON, because their stock types may have
      // been expressions that the database resolved on insert. The fields are filled by column
      // position, with the quantity in column 2. The block ends the query before the movements use
      // the same connection.
      auto q = c.OpenQuery(const_sql::kItensPendentesTransferencia, {IntParam("COD_NOTA", nota)});
      while (q->Next())
        itens.push_back({static_cast<int32_t>(q->AsInt64(0)), static_cast<int32_t>(q->AsInt64(1)),
                         static_cast<int32_t>(q->AsInt64(3)), static_cast<int32_t>(q->AsInt64(4)),
                         q->AsDouble(2)});
    }
    // An origem of "BREVIZO" gives the movement code "BREVIZO_TRANSF".
    const std::string codigo = origem + "_TRANSF";
    const std::string hoje = FormatDate(Now());
    for (const ItemPendente& it : itens) {
      // The exit from the origin, then the same movement as an entry at the destination.
      MovimentoDocumento movimento{.documento = it.codItem,
                                   .codProd = it.codProd,
                                   .tipo = "S",
                                   .quantidade = it.quantidade,
                                   .codigo = codigo,
                                   .tabela = "TRANSFERE_ITEM",
                                   .data = hoje,
                                   .estoque = it.codOrig,
                                   .conexao = &c,
                                   .adicionaHora = true};
      BilhetarMovimentacao(modulo, movimento);
      // A new string moved in, not an assignment of the literal in place: GCC 12 warns falsely
      // (-Wrestrict) about the copy inside the assignment inlined here.
      movimento.tipo = std::string("E");
      // Only the direction and the stock type change, so the pair moves stock without creating
      // any: 10 units from type 2 to type 1 become "S" 10 at 2 and "E" 10 at 1.
      movimento.estoque = it.codDest;
      BilhetarMovimentacao(modulo, movimento);
    }
  }
  transacao.Commit();
  return nota;
}

}  // namespace

// Completes the rows in place, so the caller's array is changed, and then generates their inserts.
// Pass an array once: a second call would complete rows that already hold the server's columns.
std::vector<std::string> SQLItensTransferencia(json::array& jsonReq, DestinoSQL dialect,
                                               int32_t primeiro, int32_t nota,
                                               const std::string& codFunc,
                                               const std::string& flag) {
  for (size_t i = 0; i < jsonReq.size(); ++i)
    CompletaItem(Linha(jsonReq, i), dialect, primeiro + static_cast<int32_t>(i), nota, codFunc,
                 flag);
  std::vector<std::string> sql;
  GerarSQLInsert(jsonReq, "TRANSFERE_ITEM", {"COD_NOTA", "ITEM"}, sql,
                 ColunasExpressao::Lista({"VLR_UNITARIO", "VLR_TOTAL", "COD_ORIG", "COD_DEST"}),
                 dialect);
  return sql;
}

// The form for callers that want a Resultado: any standard exception is logged and becomes a
// Falha. Without a given connection it opens its own, and propria keeps that one alive until the
// posting has ended.
Resultado<int32_t> LancarTransferencia(TConexaoPadrao& modulo, Connection* conexao,
                                       const std::string& banco, const std::string& codFunc,
                                       const std::string& flagEstoque, const std::string& origem,
                                       json::array& jsonReq, const std::string& key) {
  if (jsonReq.empty()) return Falha{TipoFalha::SemDados, {}, {}};
  std::unique_ptr<ConexaoOperacao> propria;
  if (!conexao) {
    propria = std::make_unique<ConexaoOperacao>(modulo, banco, key);
    if (!propria->Conectada()) return SemConexao();
    conexao = propria->get();
  }
  try {
    return Lanca(modulo, *conexao, codFunc, flagEstoque, origem, jsonReq);
  } catch (const std::exception& e) {
    Falha falha = FalhaDe(kErroTransferencia, e);
    GravaLog(falha.motivo);
    return falha;
  }
}

// The throwing form, for a step inside a larger operation on the caller's connection. It does not
// log here. RelancaComPrefixo must leave by throwing, since no value is returned after it.
int32_t LancaTransferencia(TConexaoPadrao& modulo, Connection& conexao, const std::string& codFunc,
                           const std::string& flagEstoque, const std::string& origem,
                           json::array& jsonReq) {
  // As LancarTransferencia answers a request without rows: a failure without a reason.
  if (jsonReq.empty()) throw FalhaOperacao({});
  try {
    return Lanca(modulo, conexao, codFunc, flagEstoque, origem, jsonReq);
  } catch (const std::exception& e) {
    RelancaComPrefixo(kErroTransferencia, e);
  }
}

}  // namespace velmora::operations
