/*
 * Builds a list of SQL statements, rendering each with sample values in T-SQL, SQLite or both, and
 * writes the list as text or JSON. The Add functions fill a vector of definitions, each with a
 * name, an origin, a database and one text function per dialect. StatementCatalogue then calls
 * those functions and turns the results into entries, which the two output functions format. The
 * texts come from the builders and constants of other modules, and nothing here opens a
 * connection. The index functions at the end work apart from this, straight from the list of ERP
 * indexes.
 */
#include "service/statement_catalogue.h"

#include <boost/json.hpp>

#include <cstdio>
#include <functional>

#include "app/local_config_store.h"
#include "database/conexao_padrao.h"
#include "database/service_schema.h"
#include "database/sql_dialect.h"
#include "database/sqlite_functions.h"
#include "methods/facade_sql.h"
#include "operations/const_sql.h"
#include "operations/const_sql_cotacao.h"
#include "operations/const_sql_requisicao.h"
#include "operations/const_sql_sincronizacao.h"
#include "operations/consultas.h"
#include "operations/const_sql_producao.h"
#include "operations/lancamentos_sql.h"
#include "operations/producao.h"
#include "service/installation.h"
#include "util/sql_condition.h"

namespace velmora::service {

using namespace velmora::util;
using namespace velmora::operations;
using namespace velmora::methods;
using namespace velmora::app;
using namespace velmora::central;
using namespace velmora::http;
using namespace velmora::database;

namespace json = boost::json;

namespace {

// Labels only: they are copied to the entry's database field and printed from there, and no
// connection is chosen by them.
constexpr const char* kErp = "ERP";
constexpr const char* kPalvoLojas = "PALVO_LOJAS";

// Representative values: a document number, a product, a range of products, an employee.
constexpr int kDocumento = 1001;
constexpr int kProduto = 1;
// Taken with kProduto as the bounds 1 and 50 by PosicaoEstoqueProd, and as the braced pair {1, 50}
// by UltimosFornecedoresProduto.
constexpr int kUltimoProduto = 50;
constexpr const char* kFuncionario = "5";

// A text per dialect; an empty function means the statement is not sent in that dialect.
using Render = std::function<std::string(SqlDialect)>;

// One statement before rendering. The Add functions fill it with braces in member order, so a
// member inserted in the middle would shift the values in those lists; a new one belongs at the
// end, with a default. At least one of the two text functions has to be set, or the definition
// yields no entry.
struct Definition {
  std::string name;
  std::string origin;
  std::string database;
  Render tsql;
  Render sqlite;
  // Names the construct that the T-SQL grammar does not take, such as MERGE, and is empty when
  // there is none.
  std::string gap;  // of the T-SQL text
  bool schema = false;
};

// The returned function owns a copy of the text and ignores the dialect, so whatever was passed in
// need not outlive the call. The text itself is built while the definition is added, unlike that
// of a builder wrapped in a lambda, which runs at rendering.
Render Fixed(std::string text) {
  return [text = std::move(text)](SqlDialect) { return text; };
}

// For builders that return several statements: the whole batch becomes the text of a single entry.
std::string Batch(const std::vector<std::string>& statements) { return JuntaSQL(statements); }

// The stock column the ledger's totals update by default ("select estoque from configuracao"
// answering anything but 'T').
constexpr const char* kColunaEstoque = "QTDE_ESTOQUE_LOJA";

// A pending movement as the batch reads it from a source: the T-SQL sources give the date as
// CONVERT(..., 103) + ' ' + CONVERT(..., 114), the SQLite ones as ISO-8601.
const_sql::MovimentoPendente MovimentoExemplo(SqlDialect dialect) {
  const_sql::MovimentoPendente m;
  m.data = dialect == SqlDialect::TSql ? "01/06/2024 10:30:00:000" : "2024-06-01 10:30:00";
  m.codEstoque = "1";
  m.codProd = std::to_string(kProduto);
  m.quantidade = "2.000";
  m.tipo = "S";
  m.idTabela = "5";
  m.codigo = "TIRSA_CONSUMO";
  m.docNota = std::to_string(kDocumento);
  m.docItem = std::to_string(kDocumento);
  return m;
}

// The model is a printf format that must hold exactly one int conversion, which takes kDocumento:
// "x = %d" would give "x = 1001". The buffer has room for 255 characters and snprintf cuts what
// goes beyond, so a model has to stay below that.
std::string ComDocumento(const char* modelo) {
  char buf[256];
  std::snprintf(buf, sizeof buf, modelo, kDocumento);
  return buf;
}

// Throws when the text is not valid JSON or not an array, so a mistyped sample shows up as soon as
// its statement is rendered. Each call returns a fresh array, so a builder that changes its rows
// cannot affect the next rendering.
json::array Linhas(const char* texto) { return json::parse(texto).as_array(); }

// Adds the statements that have no Add function of their own. The order of the calls is the order
// of the output. The loops over lists such as TabelasServico, CamposServico and NomesFontes add
// entries for each element, so a table, column or source added to those lists enters the catalogue
// with no change here.
void AddDefinitions(std::vector<Definition>& d) {
  auto both = [&](std::string name, std::string origin, const char* database, Render r,
                  std::string gap = {}) {
    // The same function is copied to both sides. It receives the dialect when called, so one
    // builder can still give two different texts.
    d.push_back({std::move(name), std::move(origin), database, r, r, std::move(gap), false});
  };
  auto each = [&](std::string name, std::string origin, const char* database, Render tsql,
                  Render sqlite, std::string gap = {}) {
    // A nullptr for one side becomes an empty function, and StatementCatalogue then leaves the
    // statement out of that dialect.
    d.push_back({std::move(name), std::move(origin), database, std::move(tsql), std::move(sqlite),
                 std::move(gap), false});
  };

  // ---- Sessions, connection resolution and start-up ----
  each("database/kSqlServerDateFormat", "sql_dialect::kSqlServerDateFormat", kErp,
       Fixed(sql_dialect::kSqlServerDateFormat), nullptr);
  both("database/kLojaPorId", "sql_dialect::kLojaPorId", kPalvoLojas,
       Fixed(sql_dialect::kLojaPorId));
  both("database/kLojaPorCnpj", "sql_dialect::kLojaPorCnpj", kPalvoLojas,
       Fixed(sql_dialect::kLojaPorCnpj));
  both("database/MultilojaId", "sql_dialect::MultilojaId", kPalvoLojas,
       Fixed(sql_dialect::MultilojaId(false)));
  // The builder's other form, chosen by its flag. The suffix after the colon keeps the two names
  // distinct, a pattern that later entries follow too.
  both("database/MultilojaId:empresa_real", "sql_dialect::MultilojaId", kPalvoLojas,
       Fixed(sql_dialect::MultilojaId(true)));
  both("service/kSqlIdentidadeInstalacao", "kSqlIdentidadeInstalacao", kErp,
       Fixed(kSqlIdentidadeInstalacao));
  both("database/kSqlVerificaBanco", "kSqlVerificaBanco", kErp, Fixed(kSqlVerificaBanco));
  // The declared column types the statement builders convert values by (SQLite only).
  each("database/kVersaoEsquemaSQLite", "sql_dialect::kVersaoEsquemaSQLite", kErp, nullptr,
       Fixed(sql_dialect::kVersaoEsquemaSQLite));
  each("database/kTiposColunasSQLite", "sql_dialect::kTiposColunasSQLite", kErp, nullptr,
       Fixed(sql_dialect::kTiposColunasSQLite));

  // ---- The service's own tables (created at start-up when missing) ----
  auto schema = [&](std::string name, std::string origin, Render tsql, Render sqlite,
                    std::string gap = {}) {
    // The final true is the schema flag, which only this helper sets; it is carried to the entry
    // and printed in the JSON form. The database is fixed because these statements belong to the
    // ERP database.
    d.push_back({std::move(name), std::move(origin), kErp, std::move(tsql), std::move(sqlite),
                 std::move(gap), true});
  };
  // The script's lines are joined into one text, so a whole script is one entry and not one per
  // statement.
  schema(
      "database/ScriptEstruturaServico", "ScriptEstruturaServico",
      [](SqlDialect x) { return JuntaLinhas(ScriptEstruturaServico(x)); },
      [](SqlDialect x) { return JuntaLinhas(ScriptEstruturaServico(x)); },
      "BEGIN ... END block; statements without \";\" in one batch");
  schema(
      "database/ScriptCreateTables", "ScriptCreateTables",
      [](SqlDialect x) { return JuntaLinhas(ScriptCreateTables(x)); },
      [](SqlDialect x) { return JuntaLinhas(ScriptCreateTables(x)); },
      "BEGIN ... END block; FOREIGN KEY ... REFERENCES; CONSTRAINT ... DEFAULT; statements "
      "without \";\" in one batch");
  // T-SQL only. For SQLite the added columns come one at a time, from the AdicionaColunaSQLite
  // entries below.
  schema(
      "database/ScriptCreateFields", "ScriptCreateFields",
      [](SqlDialect x) { return JuntaLinhas(ScriptCreateFields(x)); }, nullptr,
      "statements without \";\" in one batch");
  each("database/kColunaExisteSQLite", "kColunaExisteSQLite", kErp, nullptr,
       Fixed(kColunaExisteSQLite));
  // The SQLite side of the added columns: one entry per element of CamposServico, named by table
  // and column, where T-SQL has the single ScriptCreateFields text. Fixed stores the finished
  // text, so the loop's reference is not kept.
  for (const CampoServico& campo : CamposServico())
    schema("database/AdicionaColunaSQLite:" + campo.tabela + "." + campo.coluna,
           "AdicionaColunaSQLite", nullptr, Fixed(AdicionaColunaSQLite(campo)));
  // `velmora01 check`: each table and added column looked for, no row read.
  for (const std::string& tabela : TabelasServico())
    both("service/check:" + tabela, "SqlExisteTabelaServico", kErp,
         Fixed(SqlExisteTabelaServico(tabela)));
  // The two-argument call looks for a column and the one-argument call above for the table alone.
  // The names tell them apart: service/check:table against service/check:table.column.
  for (const CampoServico& campo : CamposServico())
    both("service/check:" + campo.tabela + "." + campo.coluna, "SqlExisteTabelaServico", kErp,
         Fixed(SqlExisteTabelaServico(campo.tabela, campo.coluna)));
  // Like the entries before it, part of the check command, but it runs on the store catalogue's
  // database and not on the ERP's.
  both("service/check:kLojasCatalogo", "sql_dialect::kLojasCatalogo", kPalvoLojas,
       Fixed(sql_dialect::kLojasCatalogo));

  // ---- Local configuration copy ----
  each(
      "app/SqlSalvaConfiguracaoLocal", "SqlSalvaConfiguracaoLocal", kErp,
      [](SqlDialect x) { return std::string(SqlSalvaConfiguracaoLocal(x)); },
      [](SqlDialect x) { return std::string(SqlSalvaConfiguracaoLocal(x)); });
  both("app/kSqlLeConfiguracaoLocal", "kSqlLeConfiguracaoLocal", kErp,
       Fixed(kSqlLeConfiguracaoLocal));

  // ---- Reads of the apps ----
  both("operations/LoginFuncionario", "const_sql::LoginFuncionario", kErp,
       [](SqlDialect x) { return const_sql::LoginFuncionario(x); });
  // The generic table read with a representative column list of the app.
  both("operations/MontaSQLTabela:configuracao", "MontaSQLTabela", kErp,
       [](SqlDialect x) { return MontaSQLTabela("configuracao", "estoque", "", x); });
  // Base texts that MontaSQLRegistros completes for the dialect, here with both of its text
  // arguments empty. To list another read, add its pair: "kBuscarProdutos" becomes the entry
  // operations/kBuscarProdutos with the origin const_sql::kBuscarProdutos, so the string has to
  // match the constant's name.
  const std::pair<const char*, const char*> leituras[] = {
      {"kBuscarProdutos", const_sql::kBuscarProdutos},
      {"kBuscarFornecedores", const_sql::kBuscarFornecedores},
      {"kBuscarDepartamentos", const_sql::kBuscarDepartamentos},
      {"kBuscarSubDepartamentos", const_sql::kBuscarSubDepartamentos},
      {"kBuscarTiposEstoque", const_sql::kBuscarTiposEstoque},
      {"kBuscarTiposMovimentacao", const_sql::kBuscarTiposMovimentacao},
      {"kBuscarTiposMovimentacaoSaida", const_sql::kBuscarTiposMovimentacaoSaida},
      {"kBuscarTiposPerda", const_sql::kBuscarTiposPerda},
      {"kBuscarBarrasVinculadas", const_sql::kBuscarBarrasVinculadas},
  };
  // The init capture gives each closure its own string. The closures run long after this loop,
  // when the array and its bindings no longer exist.
  for (const auto& [nome, base] : leituras)
    both(std::string("operations/") + nome, std::string("const_sql::") + nome, kErp,
         [base = std::string(base)](SqlDialect x) { return MontaSQLRegistros(base, "", "", x); });
  // The condition holds a bound parameter, which is printed by name. Sample values show up in a
  // text only where a builder writes its values into the statement.
  both("operations/ConsultarEstoque", "const_sql::ConsultarEstoque", kErp,
       [](SqlDialect x) { return const_sql::ConsultarEstoque(x, "cod_prod = :cod_prod"); });
  // The bounds are arguments of the builder, so the texts are those for products 1 to 50. The gap
  // concerns the T-SQL text alone, which is why both sides can use the same builder.
  each(
      "database/PosicaoEstoqueProd", "sql_dialect::PosicaoEstoqueProd", kErp,
      [](SqlDialect x) { return sql_dialect::PosicaoEstoqueProd(x, kProduto, kUltimoProduto); },
      [](SqlDialect x) { return sql_dialect::PosicaoEstoqueProd(x, kProduto, kUltimoProduto); },
      "EXEC with arguments");
  each("database/kSqlEstoqueTotalSQLite", "kSqlEstoqueTotalSQLite", kErp, nullptr,
       Fixed(kSqlEstoqueTotalSQLite));
  both("operations/ConsultarProduto", "const_sql::ConsultarProduto", kErp,
       [](SqlDialect x) { return const_sql::ConsultarProduto(x); });
  both("operations/BuscarInventario", "const_sql::BuscarInventario", kErp,
       [](SqlDialect x) { return const_sql::BuscarInventario(x); });

  // ---- Postings ----
  both("operations/ProximoInventario", "const_sql::ProximoInventario", kErp,
       [](SqlDialect x) { return const_sql::ProximoInventario(x); });
  both("operations/GravaInventario", "const_sql::GravaInventario", kErp,
       [](SqlDialect x) { return const_sql::GravaInventario(x); });
  both("operations/ProximaNotaTransferencia", "const_sql::ProximaNotaTransferencia", kErp,
       [](SqlDialect x) { return const_sql::ProximaNotaTransferencia(x); });
  both("operations/kInsereNotaTransferencia", "const_sql::kInsereNotaTransferencia", kErp,
       Fixed(const_sql::kInsereNotaTransferencia));
  both("operations/ProximoItemTransferencia", "const_sql::ProximoItemTransferencia", kErp,
       [](SqlDialect x) { return const_sql::ProximoItemTransferencia(x); });
  both("operations/SQLItensTransferencia", "SQLItensTransferencia", kErp, [](SqlDialect x) {
    // One row is enough to show the statement's form. The values are strings, numbers included, as
    // in the other sample rows.
    json::array linhas = Linhas(R"([{"cod_prod":"1","quantidade":"2"}])");
    return Batch(SQLItensTransferencia(linhas, x, 1, 1, kFuncionario, "P"));
  });
  both("operations/AtualizaNotaTransferencia", "const_sql::AtualizaNotaTransferencia", kErp,
       [](SqlDialect x) { return const_sql::AtualizaNotaTransferencia(x); });
  both("operations/kItensPendentesTransferencia", "const_sql::kItensPendentesTransferencia", kErp,
       Fixed(const_sql::kItensPendentesTransferencia));
  both("operations/SQLConsumoPerda", "SQLConsumoPerda", kErp, [](SqlDialect x) {
    json::array linhas = Linhas(R"([{"cod_prod":"1","QUANTIDADE":"1.5"}])");
    return Batch(SQLConsumoPerda(linhas, x, kFuncionario, "N"));
  });
  both("operations/SQLRetiradaProdutos", "SQLRetiradaProdutos", kErp, [](SqlDialect x) {
    json::array linhas = Linhas(R"([{"COD_PROD":"3","quantidade":"2"}])");
    return Batch(SQLRetiradaProdutos(linhas, x, kFuncionario));
  });

  // ---- Stock movement ledger ----
  for (const std::string& nome : const_sql::NomesFontes()) {
    // Each source gets three entries: its reading text, its totals and its marking. BuscaFonte's
    // result is dereferenced with no test, so a name must be one it knows in both dialects; taking
    // the names from NomesFontes is what provides for that. The name is captured by value because
    // the closure outlives the loop.
    both("operations/FonteMovimentacao.fonte:" + nome, "const_sql::BuscaFonte", kErp,
         [nome](SqlDialect x) { return std::string(const_sql::BuscaFonte(nome, x)->fonte); });
    each(
        "operations/TotaisFonte:" + nome, "const_sql::TotaisFonte", kErp,
        [nome](SqlDialect x) {
          return const_sql::TotaisFonte(*const_sql::BuscaFonte(nome, x), kColunaEstoque, x);
        },
        [nome](SqlDialect x) {
          return const_sql::TotaisFonte(*const_sql::BuscaFonte(nome, x), kColunaEstoque, x);
        },
        "MERGE");
    both("operations/FonteMovimentacao.marcacao:" + nome, "const_sql::BuscaFonte", kErp,
         [nome](SqlDialect x) { return std::string(const_sql::BuscaFonte(nome, x)->marcacao); });
  }
  // One entry per value of the flag: false gives the plain name, true the name ending in :estorno.
  // The sample movement is built inside the closure, since its date depends on the dialect.
  for (const bool estorno : {false, true})
    both(estorno ? "operations/InsereMovimentoPendente:estorno"
                 : "operations/InsereMovimentoPendente",
         "const_sql::InsereMovimentoPendente", kErp, [estorno](SqlDialect x) {
           return const_sql::InsereMovimentoPendente(MovimentoExemplo(x), estorno, x);
         });
  both("operations/kConfiguracaoEstoque", "const_sql::kConfiguracaoEstoque", kErp,
       Fixed(const_sql::kConfiguracaoEstoque));
  both("operations/TipoEstoqueProduto", "const_sql::TipoEstoqueProduto", kErp,
       [](SqlDialect x) { return const_sql::TipoEstoqueProduto(x, kProduto); });
  both("operations/IdTabelaCatalogo", "const_sql::IdTabelaCatalogo", kErp,
       [](SqlDialect x) { return const_sql::IdTabelaCatalogo(x, "INVENTARIO"); });
  both("operations/InsereMovimentacao", "const_sql::InsereMovimentacao", kErp,
       [](SqlDialect x) { return const_sql::InsereMovimentacao(x); });
  // MarcacaoDocumento gives a printf model for the table and ComDocumento puts 1001 into it right
  // here, while the definition is added, so both dialects share one finished text.
  for (const std::string& tabela : const_sql::TabelasDocumento())
    both("operations/MarcacaoDocumento:" + tabela, "const_sql::MarcacaoDocumento", kErp,
         Fixed(ComDocumento(const_sql::MarcacaoDocumento(tabela))));
  both("operations/kAtualizaQuantidadeMovimentacao", "const_sql::kAtualizaQuantidadeMovimentacao",
       kErp, Fixed(const_sql::kAtualizaQuantidadeMovimentacao));
  both("operations/IdMovimentacao", "const_sql::IdMovimentacao", kErp,
       [](SqlDialect x) { return const_sql::IdMovimentacao(x); });

  // ---- Administrator ----
  both("methods/ExecSQLURLQuery", "ExecSQLURLQuery", kErp,
       [](SqlDialect x) { return ExecSQLURLQuery(x, "PRODUTO", "", ""); });
}

// An operations statement on the ERP database, the same text builder for both dialects.
auto OperacaoAmbos(std::vector<Definition>& d) {
  // The returned helper keeps a reference to the list, so it must not outlive it; the Add
  // functions use it only while they run. It takes no gap and no separate function per dialect, so
  // statements that need either are pushed directly, or get their gap set afterwards as in
  // AddCotacaoDefinitions.
  return [&d](std::string name, std::string origin, Render r) {
    // The prefix is added here, so callers pass the bare name: OrdensProducao becomes
    // operations/OrdensProducao.
    d.push_back({"operations/" + std::move(name), std::move(origin), kErp, r, r, {}, false});
  };
}

// The production orders' statements: the reads of orders and items, the posting of an order, and
// the quantities produced. They all go through the helper, so each is listed in both dialects and
// none has a gap.
void AddProducaoDefinitions(std::vector<Definition>& d) {
  auto both = OperacaoAmbos(d);
  using const_sql::FiltroOrdens;
  // One entry per filter. A new value of FiltroOrdens appears in the catalogue only once a pair
  // for it is added here.
  const std::pair<const char*, FiltroOrdens> filtrosOrdens[] = {
      {"OrdensProducao", FiltroOrdens::Todas},
      {"OrdensProducao:cod_func", FiltroOrdens::Funcionario},
      {"OrdensProducao:cod_setor", FiltroOrdens::Setor}};
  // The binding is copied under its own name with an init capture, as capturing it directly is not
  // accepted by older compilers.
  for (const auto& [nome, filtro] : filtrosOrdens)
    both(nome, "const_sql::OrdensProducao",
         [filtro = filtro](SqlDialect x) { return const_sql::OrdensProducao(x, filtro); });
  // With a representative condition of the app.
  both("ItensOrdensProducao", "const_sql::ItensOrdensProducao",
       [](SqlDialect x) { return const_sql::ItensOrdensProducao(x, "ppi.NUMERO = 1"); });
  both("ProximaOrdemProducao", "const_sql::ProximaOrdemProducao",
       [](SqlDialect x) { return const_sql::ProximaOrdemProducao(x); });
  // One entry per statement of the batch: the order's upsert, then its item's.
  for (size_t i : {0u, 1u})
    both(i == 0 ? "SQLOrdemProducao:ordem" : "SQLOrdemProducao:item", "SQLOrdemProducao",
         [i](SqlDialect x) {
           json::array ordens =
               Linhas(R"([{"DATA_PRODUCAO":"05/03/2024","COD_RESPONSAVEL":"1","OBSERVACAO":"x"}])");
           json::array itens = Linhas(R"([{"COD_PROD":"2","COD_FUNC":"1","QTDE_PEDIDA":"10"}])");
           // Each of the two entries builds the whole batch for order 1001 and keeps one
           // statement, index 0 for the order and 1 for the item. at throws std::out_of_range if
           // the builder returns fewer, so such a change stops the catalogue instead of dropping
           // an entry. A third statement would not be listed until the loop covers index 2.
           return SQLOrdemProducao(ordens, itens, x, kDocumento).at(i);
         });
  both("ProducaoPedido", "const_sql::ProducaoPedido",
       [](SqlDialect x) { return const_sql::ProducaoPedido(x); });
  both("SQLQuantidadeProduzida", "SQLQuantidadeProduzida", [](SqlDialect x) {
    // The quantity is text with a decimal point, 2.5, so the entry also shows how a fraction is
    // written into the statement.
    json::array linhas = Linhas(R"([{"NUMERO":"1","COD_PROD":"2","QTDE":"2.5","COD_FUNC":"1"}])");
    return Batch(SQLQuantidadeProduzida(linhas, x));
  });
  both("kRecontaProducaoItem", "const_sql::kRecontaProducaoItem",
       Fixed(const_sql::kRecontaProducaoItem));
  both("kProducaoPorId", "const_sql::kProducaoPorId", Fixed(const_sql::kProducaoPorId));
  both("kCancelaProducao", "const_sql::kCancelaProducao", Fixed(const_sql::kCancelaProducao));
}

// The requisition app's statements: its reads (with a representative condition of the app), the
// postings' statements from representative rows, and the follow-ups'.
void AddRequisicaoDefinitions(std::vector<Definition>& d) {
  auto both = OperacaoAmbos(d);
  // Being constexpr, it can be used in the closures below without a capture, since they only read
  // its value.
  constexpr const char* kFiltro = "id_requisicao = 1";
  // Plain function pointers, so a builder listed here needs exactly this signature: the dialect,
  // then the condition.
  const std::pair<const char*, std::string (*)(SqlDialect, const std::string&)> leituras[] = {
      {"QtdeRequisicoesStatus", const_sql::QtdeRequisicoesStatus},
      {"QtdeRequisicoesItens", const_sql::QtdeRequisicoesItens},
      {"BuscarRequisicoes", const_sql::BuscarRequisicoes},
      {"BuscarItensRequisitados", const_sql::BuscarItensRequisitados},
      {"BuscarItensSeparados", const_sql::BuscarItensSeparados},
  };
  for (const auto& [nome, funcao] : leituras) {
    const auto monta = funcao;  // a lambda may not capture a structured binding before clang 16
    // Each read is listed twice, first with an empty condition and then, under the suffix :filtro,
    // with kFiltro, so both shapes of the text can be seen.
    both(nome, std::string("const_sql::") + nome, [monta](SqlDialect x) { return monta(x, ""); });
    both(std::string(nome) + ":filtro", std::string("const_sql::") + nome,
         [monta](SqlDialect x) { return monta(x, kFiltro); });
  }
  both("IdRequisicaoPorHash", "const_sql::IdRequisicaoPorHash",
       [](SqlDialect x) { return const_sql::IdRequisicaoPorHash(x); });
  both("kQtdeItensRequisicao", "const_sql::kQtdeItensRequisicao",
       Fixed(const_sql::kQtdeItensRequisicao));
  both("GravarRequisicao:nota", "GerarSQLInsert", [](SqlDialect x) {
    // GerarSQLInsert, GerarSQLUpdate and GerarSQLUpsert hand their statements back through this
    // vector and not as a return value; Batch then makes one text of them.
    std::vector<std::string> sql;
    GerarSQLInsert(Linhas(R"([{"HASH_REQUISICAO":"a1","COD_FUNC":"5","COD_ESTOQUE_ORIG":"2",)"
                          R"("COD_ESTOQUE_DEST":"1","FLG_STATUS":"A","FLG_VINC":"T"}])"),
                   "REQUISICAO_NOTA", {"ID_REQUISICAO"}, sql, ColunasExpressao::Nenhuma(), x);
    return Batch(sql);
  });
  both("GravarRequisicao:atualiza_nota", "GerarSQLUpdate", [](SqlDialect x) {
    std::vector<std::string> sql;
    // The row holds the key and the one column to change: requisition 1 gets the status F. The key
    // is also named in the list after the table.
    GerarSQLUpdate(Linhas(R"([{"ID_REQUISICAO":"1","FLG_STATUS":"F"}])"), "REQUISICAO_NOTA",
                   {"ID_REQUISICAO"}, {}, sql, ColunasExpressao::Nenhuma(), x);
    return Batch(sql);
  });
  // One entry per row form: an item the app names (insert or update) and a new one.
  const std::pair<const char*, const char*> itens[] = {
      {"GravarRequisicao:item", R"([{"ID_ITEM":"1","ID_REQUISICAO":"1","COD_PROD":"1",)"
                                R"("QTDE_CONFIRMADA":"3","FLG_ESTOQUE":"C"}])"},
      {"GravarRequisicao:item_novo",
       R"([{"ID_REQUISICAO":"1","COD_PROD":"2","QTDE_REQUISITADA":"1.5"}])"},
  };
  // The two rows differ in ID_ITEM: the first names it and the second leaves it out, with the same
  // key list for both. The rows are kept as a string and parsed anew at each rendering.
  for (const auto& [nome, linhas] : itens)
    both(nome, "GerarSQLUpsert", [linhas = std::string(linhas)](SqlDialect x) {
      std::vector<std::string> sql;
      GerarSQLUpsert(Linhas(linhas.c_str()), "REQUISICAO_ITEM", {"ID_ITEM"}, {"ID_REQUISICAO"}, sql,
                     ColunasExpressao::Nenhuma(), x);
      return Batch(sql);
    });
  // The row leaves out ID_SEPARACAO, the key column, so this entry shows the form for a new row. A
  // row that names the key has no entry.
  both("GravarSeparacao", "GerarSQLUpsert", [](SqlDialect x) {
    std::vector<std::string> sql;
    GerarSQLUpsert(Linhas(R"([{"ID_REQUISICAO":"1","ID_ITEM":"1","QTDE_SEPARADA":"2"}])"),
                   "REQUISICAO_SEPARACAO", {"ID_SEPARACAO"}, {"ID_REQUISICAO", "ID_ITEM"}, sql,
                   ColunasExpressao::Nenhuma(), x);
    return Batch(sql);
  });
  both("RecalculaQtdeSeparada", "const_sql::RecalculaQtdeSeparada",
       [](SqlDialect x) { return const_sql::RecalculaQtdeSeparada(x); });
  both("ItensEstoqueRequisicaoPendentes", "const_sql::ItensEstoqueRequisicaoPendentes",
       [](SqlDialect x) { return const_sql::ItensEstoqueRequisicaoPendentes(x); });
  both("ItensTransferenciaRequisicaoPendentes", "const_sql::ItensTransferenciaRequisicaoPendentes",
       [](SqlDialect x) { return const_sql::ItensTransferenciaRequisicaoPendentes(x); });
  // The same builder as in operations/SQLItensTransferencia, but the row names its own cod_orig
  // and cod_dest and the last argument is F where the other entry has P.
  both("SQLItensTransferencia:requisicao", "SQLItensTransferencia", [](SqlDialect x) {
    json::array linhas = Linhas(R"([{"cod_prod":"1","cod_orig":"2","cod_dest":"1",)"
                                R"("quantidade":"3"}])");
    return Batch(SQLItensTransferencia(linhas, x, 1, 1, kFuncionario, "F"));
  });
  // This builder takes no dialect, so its text is made once, while the definition is added, and
  // used for both.
  both("VinculaTransferenciaRequisicao", "const_sql::VinculaTransferenciaRequisicao",
       Fixed(const_sql::VinculaTransferenciaRequisicao(kDocumento, 1)));
}

// The quotation and purchase-order statements: the reads (with a representative condition of the
// app), the postings' statements from representative rows, one entry per row form, and the
// purchasing look-ups with and without a period.
void AddCotacaoDefinitions(std::vector<Definition>& d) {
  auto both = OperacaoAmbos(d);
  // A read's name, its builder and a condition written in that read's own columns. Prefixes such
  // as CI and CIM have to be aliases that the read's text defines, so a renamed alias in the
  // builder means a change here as well.
  struct Leitura {
    const char* nome;
    std::string (*monta)(SqlDialect, const std::string&);
    const char* filtro;
  };
  const Leitura leituras[] = {
      {"BuscarCotacaoMarca", const_sql::BuscarCotacaoMarca, "cod_prod = 1"},
      {"BuscarCotacaoProdutoInfo", const_sql::BuscarCotacaoProdutoInfo, "cod_prod = 1"},
      {"BuscarCotacaoNota", const_sql::BuscarCotacaoNota, "flg_status = 'A'"},
      {"BuscarCotacaoItem", const_sql::BuscarCotacaoItem, "CI.cod_cotacao = 1"},
      {"BuscarCotacaoItemMarca", const_sql::BuscarCotacaoItemMarca, "CIM.cod_cotacao_item = 1"},
      {"BuscarCotacaoItemForn", const_sql::BuscarCotacaoItemForn, "CIF.cod_cotacao_item = 1"},
  };
  for (const Leitura& l : leituras) {
    // Position of the first of the two entries this pass adds, so that a gap can be set on both
    // once they are in the list. An index stays valid when push_back moves the vector's storage,
    // which a pointer or reference to an element would not.
    const size_t primeira = d.size();
    both(l.nome, std::string("const_sql::") + l.nome,
         [monta = l.monta](SqlDialect x) { return monta(x, ""); });
    // The builder and the condition are captured one by one and by value, because the array of
    // reads is a local that is gone when the text is rendered.
    both(std::string(l.nome) + ":filtro", std::string("const_sql::") + l.nome,
         [monta = l.monta, filtro = std::string(l.filtro)](SqlDialect x) {
           return monta(x, filtro);
         });
    // The suppliers' read joins a parenthesised join, which the T-SQL grammar lacks.
    if (l.monta == const_sql::BuscarCotacaoItemForn)
      for (size_t i = primeira; i < d.size(); ++i) d[i].gap = "parenthesised join in FROM";
  }
  // Upserts: the table, its keys and the row forms the app sends (a row naming its key, a new
  // one where the database assigns it).
  struct Upsert {
    const char* nome;
    const char* tabela;
    // A row may leave these columns out: GravarCotacaoMarca names COD_MARCA and
    // GravarCotacaoMarca:nova does not, with the same key list for both. Two tables,
    // COTACAO_ITEM_MARCA and COTACAO_ITEM_FORNECEDOR, have two-column keys here, as does
    // PEDIDO_COMPRA, and their rows name both columns.
    std::vector<std::string> chaves;
    // Passed to GerarSQLUpsert right after the keys. Only the two COTACAO_ITEM rows give a column
    // here, COD_COTACAO; the others leave the list empty.
    std::vector<std::string> excluidos;
    const char* linhas;
  };
  const Upsert upserts[] = {
      {"GravarCotacaoMarca",
       "COTACAO_MARCA",
       {"COD_MARCA"},
       {},
       R"([{"COD_MARCA":"1","COD_PROD":"1","MARCA":"Marca x","CHK_ATIVO":"T"}])"},
      {"GravarCotacaoMarca:nova",
       "COTACAO_MARCA",
       {"COD_MARCA"},
       {},
       R"([{"COD_PROD":"1","MARCA":"Marca","CHK_ATIVO":"T"}])"},
      {"GravarCotacaoProdutoInfo",
       "COTACAO_PRODUTO_INFO",
       {"COD_PROD"},
       {},
       R"([{"COD_PROD":"1","DESCRICAO_FORN":"Arroz 5kg","OBSERVACAO":"x"}])"},
      {"GravarCotacaoItemMarca",
       "COTACAO_ITEM_MARCA",
       {"COD_COTACAO_ITEM", "COD_MARCA"},
       {},
       R"([{"COD_COTACAO_ITEM":"1","COD_MARCA":"1"}])"},
      {"GravarCotacaoItemForn",
       "COTACAO_ITEM_FORNECEDOR",
       {"COD_COTACAO_ITEM", "COD_FORN"},
       {},
       R"([{"COD_COTACAO_ITEM":"1","COD_FORN":"1","COD_FORN_VENDEDOR":"1"}])"},
      {"GravarCotacao:item",
       "COTACAO_ITEM",
       {"COD_COTACAO_ITEM"},
       {"COD_COTACAO"},
       R"([{"COD_COTACAO_ITEM":"1","COD_COTACAO":"1","COD_PROD":"1","QTDE_DESEJADA":"3"}])"},
      {"GravarCotacao:item_novo",
       "COTACAO_ITEM",
       {"COD_COTACAO_ITEM"},
       {"COD_COTACAO"},
       R"([{"COD_COTACAO":"1","COD_PROD":"2","DESCRICAO_FORN":"Pão"}])"},
      {"GravarPedidoCompra",
       "PEDIDO_COMPRA",
       {"NUM_PED", "COD_PROD"},
       {},
       R"([{"NUM_PED":"1","COD_PROD":"1","COD_LOJA":"1","COD_FORN":"1","QUANTIDADE":"12"}])"},
  };
  // The whole element is captured by value, vectors included. A reference would dangle, as the
  // array ends with this function and the closures run later, in StatementCatalogue.
  for (const Upsert& u : upserts)
    both(u.nome, "GerarSQLUpsert", [u](SqlDialect x) {
      std::vector<std::string> sql;
      GerarSQLUpsert(Linhas(u.linhas), u.tabela, u.chaves, u.excluidos, sql,
                     ColunasExpressao::Nenhuma(), x);
      return Batch(sql);
    });
  both("GravarCotacao:nota", "GerarSQLInsert", [](SqlDialect x) {
    std::vector<std::string> sql;
    // The date is given day first: 31/01/2025 could not be read as month first, so the rendered
    // text shows plainly how the builder converts it.
    GerarSQLInsert(Linhas(R"([{"HASH_COTACAO":"c1","DATA_VALIDADE":"31/01/2025",)"
                          R"("OBSERVACAO":"x","FLG_STATUS":"A"}])"),
                   "COTACAO_NOTA", {"COD_COTACAO"}, sql, ColunasExpressao::Nenhuma(), x);
    return Batch(sql);
  });
  both("GravarCotacao:atualiza_nota", "GerarSQLUpdate", [](SqlDialect x) {
    std::vector<std::string> sql;
    GerarSQLUpdate(Linhas(R"([{"COD_COTACAO":"1","FLG_STATUS":"F"}])"), "COTACAO_NOTA",
                   {"COD_COTACAO"}, {}, sql, ColunasExpressao::Nenhuma(), x);
    return Batch(sql);
  });
  both("CodCotacaoPorHash", "const_sql::CodCotacaoPorHash",
       [](SqlDialect x) { return const_sql::CodCotacaoPorHash(x); });
  both("ProximoPedidoCompra", "const_sql::ProximoPedidoCompra",
       [](SqlDialect x) { return const_sql::ProximoPedidoCompra(x); });
  both("UltimosFornecedoresProduto", "const_sql::UltimosFornecedoresProduto", [](SqlDialect x) {
    return const_sql::UltimosFornecedoresProduto(x, {kProduto, kUltimoProduto}, 90);
  });
  // Zero days is the form without a period and takes the plain name; 30 takes the suffix :periodo.
  for (int dias : {0, 30})
    both(dias ? "ProdutosAbaixoEstoqueIdeal:periodo" : "ProdutosAbaixoEstoqueIdeal",
         "const_sql::ProdutosAbaixoEstoqueIdeal",
         [dias](SqlDialect x) { return const_sql::ProdutosAbaixoEstoqueIdeal(x, dias); });
}

// The synchronisation between installations: the header check, the table lookup, the export
// and the import forms (one entry per statement form; TABELA_PRECO stands for a peer's table).
void AddSincronizacaoDefinitions(std::vector<Definition>& d) {
  auto both = OperacaoAmbos(d);
  // These first entries drop the leading k of their constants, CnpjLoja for const_sql::kCnpjLoja,
  // so search the code by the origin and not by the entry's name.
  both("CnpjLoja", "const_sql::kCnpjLoja", Fixed(const_sql::kCnpjLoja));
  both("CodigoBancoIntegrador", "const_sql::kCodigoBancoIntegrador",
       Fixed(const_sql::kCodigoBancoIntegrador));
  both("RegistroBancoIntegrador", "const_sql::kRegistroBancoIntegrador",
       Fixed(const_sql::kRegistroBancoIntegrador));
  both("TabelaExiste", "const_sql::TabelaExiste",
       [](SqlDialect x) { return const_sql::TabelaExiste(x); });
  both("RemapeiaConsumoProducao", "const_sql::RemapeiaConsumoProducao",
       [](SqlDialect x) { return const_sql::RemapeiaConsumoProducao(x); });
  both("ExportaLinhas", "const_sql::ExportaLinhas", [](SqlDialect x) {
    // The table name has to arrive already quoted for the dialect, in double quotes for SQLite and
    // in brackets for T-SQL.
    return const_sql::ExportaLinhas(
        x, x == SqlDialect::SQLite ? "\"TABELA_PRECO\"" : "[TABELA_PRECO]", 5000, "");
  });
  // The same export with an extra condition. The condition goes through ValidaCondicaoColunas with
  // the two columns listed for it, and only the sql member of the result reaches the statement, so
  // the entry shows the condition as that function returns it for the dialect and not as it is
  // typed here.
  both("ExportaLinhas:excecao", "const_sql::ExportaLinhas", [](SqlDialect x) {
    return const_sql::ExportaLinhas(
        x, x == SqlDialect::SQLite ? "\"TABELA_PRECO\"" : "[TABELA_PRECO]", 5000,
        ValidaCondicaoColunas(x, "COD_LOJA = 2 and DESCRICAO not like N'A%'",
                              {"COD_LOJA", "DESCRICAO"})
            .sql);
  });
  both("DefinicoesColunas", "const_sql::DefinicoesColunas",
       [](SqlDialect x) { return const_sql::DefinicoesColunas(x); });
  // Pushed directly because it has a gap and no SQLite text: SET IDENTITY_INSERT is a SQL Server
  // statement.
  d.push_back({"operations/IdentityInsert", "const_sql::IdentityInsert", kErp,
               [](SqlDialect x) { return const_sql::IdentityInsert(x, "[TABELA_PRECO]", true); },
               nullptr, "IF EXISTS with SET IDENTITY_INSERT", false});
  both("ImportarConsumo", "GerarSQLInsert", [](SqlDialect x) {
    std::vector<std::string> sql;
    GerarSQLInsert(Linhas(R"([{"COD_PROD":"1","QUANTIDADE":"2","COD_CONSUMO":"x",)"
                          R"("CHK_ESTOQUE":"P","COD_CONSUMO_LOJA":"7"}])"),
                   "CONSUMO", {"COD_CONSUMO_LOJA"}, sql, ColunasExpressao::Nenhuma(), x);
    // The builder writes row values as quoted text, but this column needs an SQL expression. The
    // sample therefore gives COD_CONSUMO the marker x, and its quoted form, three characters long,
    // is exchanged here for the expression that gives the next number. The marker must be the
    // first 'x' in the statement, so no earlier value may be x. If it is not found, replace gets
    // npos as its position and throws std::out_of_range.
    sql[0].replace(sql[0].find("'x'"), 3, const_sql::ProximoConsumoImportado(x));
    return Batch(sql);
  });
  both("ImportarProducao", "GerarSQLInsert", [](SqlDialect x) {
    std::vector<std::string> sql;
    GerarSQLInsert(Linhas(R"([{"COD_PROD":"1","QUANTIDADE":"2","COD_PRODUCAO":"x",)"
                          R"("CHK_ESTOQUE":"P","COD_PRODUCAO_LOJA":"7"}])"),
                   "PRODUCAO", {"COD_PRODUCAO_LOJA"}, sql, ColunasExpressao::Nenhuma(), x);
    // The same exchange as in ImportarConsumo, here for COD_PRODUCAO, and under the same
    // conditions.
    sql[0].replace(sql[0].find("'x'"), 3, const_sql::ProximaProducaoImportada(x));
    return Batch(sql);
  });
  both("ImportarEntrada:itens", "GerarSQLInsert", [](SqlDialect x) {
    std::vector<std::string> sql;
    GerarSQLInsert(Linhas(R"([{"COD_ENTRADA":"1","COD_ITEM_ENTRADA":"1","COD_PROD":"1",)"
                          R"("QUANTIDADE":"2","CHK_ESTOQUE":"P"}])"),
                   "ITEMS_ENTRADA", {"COD_ENTRADA", "COD_ITEM_ENTRADA"}, sql,
                   ColunasExpressao::Nenhuma(), x);
    return Batch(sql);
  });
  both("ImportarTabela:upsert", "GerarSQLUpsert", [](SqlDialect x) {
    std::vector<std::string> sql;
    GerarSQLUpsert(Linhas(R"([{"COD_PROD":"1","PRECO":"2.5","ID_VERSAO":"3"}])"), "TABELA_PRECO",
                   {"COD_PROD"}, {}, sql, ColunasExpressao::Nenhuma(), x);
    return Batch(sql);
  });
  // On SQLite a value SQL Server would not convert into its column is written as the call that
  // fails the statement; the number a column takes is written converted.
  Render recusado = [](SqlDialect x) {
    // A source of column types that needs no database: whatever table is asked for, it answers
    // with the types added below. DestinoSQL is given its address, which holds because the
    // statement is finished as text before this local goes out of scope.
    struct Tipos : FonteTiposColunas {
      TiposTabela tipos;
      const TiposTabela* TiposDaTabela(const std::string&) override { return &tipos; }
    } fonte;
    fonte.tipos.Adiciona("COD_PROD", ParseSqlColumnType("INT"));
    fonte.tipos.Adiciona("PRECO", ParseSqlColumnType("DECIMAL(18,3)"));
    std::vector<std::string> sql;
    // The row covers three cases: COD_PROD is an INT and takes 1, PRECO is a DECIMAL(18,3) and
    // cannot take abc, and DESCRICAO has no type declared in this source.
    GerarSQLInsert(Linhas(R"([{"COD_PROD":"1","PRECO":"abc","DESCRICAO":"x"}])"), "TABELA_PRECO",
                   {"COD_PROD"}, sql, ColunasExpressao::Nenhuma(), DestinoSQL(x, &fonte));
    return Batch(sql);
  };
  // SQLite only, as the first function is null. For T-SQL there is nothing of its own to show,
  // since SQL Server does the conversion itself.
  d.push_back({"operations/ImportarTabela:valor_recusado",
               "GerarSQLInsert",
               kErp,
               nullptr,
               recusado,
               {},
               false});
}

}  // namespace

// The spelling used in the JSON form; the text form prints T-SQL and SQLite instead. Any value but
// TSql gives "sqlite", so another dialect would need its own branch here.
const char* DialectName(SqlDialect dialect) {
  return dialect == SqlDialect::TSql ? "tsql" : "sqlite";
}

// Collects the definitions once, then goes through them once per dialect, so the T-SQL entries
// come first and the SQLite ones after them, each group in the order of addition. With no dialect
// given both groups are returned; otherwise the other one is skipped. A statement sent in both
// dialects appears twice under the same name, so a name is unique only together with its dialect.
std::vector<StatementEntry> StatementCatalogue(std::optional<SqlDialect> dialect) {
  std::vector<Definition> definitions;
  AddDefinitions(definitions);
  AddProducaoDefinitions(definitions);
  AddRequisicaoDefinitions(definitions);
  AddCotacaoDefinitions(definitions);
  AddSincronizacaoDefinitions(definitions);
  std::vector<StatementEntry> out;
  for (SqlDialect x : {SqlDialect::TSql, SqlDialect::SQLite}) {
    if (dialect && *dialect != x) continue;
    for (const Definition& def : definitions) {
      const Render& render = x == SqlDialect::TSql ? def.tsql : def.sqlite;
      // An empty function marks a statement not sent in this dialect; calling it would throw
      // std::bad_function_call.
      if (!render) continue;
      StatementEntry e;
      e.name = def.name;
      e.origin = def.origin;
      e.dialect = x;
      e.database = def.database;
      // The closures run here, after the Add functions have returned, which is why they must hold
      // copies and no references to those functions' locals. An exception from a builder or a
      // sample row leaves this function, and no partial list is returned.
      e.text = render(x);
      e.schema = def.schema;
      // The gap describes the T-SQL text, so a SQLite entry does not receive it even when the
      // definition has one.
      if (x == SqlDialect::TSql) e.grammarGap = def.gap;
      out.push_back(std::move(e));
    }
  }
  return out;
}

// Writes the entries as one SQL script: a heading with the counts, then for each entry a comment
// line, its text and a blank line. Such a line reads "-- database/kLojaPorId [T-SQL, PALVO_LOJAS]
// sql_dialect::kLojaPorId". The schema flag and the gap are left out here and appear in the JSON
// form only.
std::string StatementCatalogueText(const std::vector<StatementEntry>& entries) {
  size_t tsql = 0, sqlite = 0;
  // The conditional picks one of the two counters itself, and the increment applies to it. Two
  // T-SQL entries and one SQLite entry give the heading "3 statements (T-SQL 2, SQLite 1)".
  for (const StatementEntry& e : entries) ++(e.dialect == SqlDialect::TSql ? tsql : sqlite);
  std::string out = "-- Velmora01: " + std::to_string(entries.size()) + " statements (T-SQL " +
                    std::to_string(tsql) + ", SQLite " + std::to_string(sqlite) +
                    "); \":name\" marks a bound parameter.\n\n";
  for (const StatementEntry& e : entries) {
    out += "-- " + e.name + " [" + (e.dialect == SqlDialect::TSql ? "T-SQL" : "SQLite") + ", " +
           e.database + "] " + e.origin + "\n";
    // Line breaks as this text's reader expects them; the JSON form keeps the exact text.
    for (size_t i = 0; i < e.text.size(); ++i)
      if (!(e.text[i] == '\r' && i + 1 < e.text.size() && e.text[i + 1] == '\n')) out += e.text[i];
    // Adds a line end only where the text has none, so that the blank line after it separates the
    // entries evenly. A text of A, CR, LF, B comes out as A, LF, B, LF and then the blank line; a
    // CR with no LF after it is kept. The heading is already in out, so back() has a character
    // even when a text is empty.
    if (out.back() != '\n') out += '\n';
    out += '\n';
  }
  return out;
}

// Gives an array with one object per entry, in the order received, and ends it with a line break.
// With no entries the result is an empty array.
std::string StatementCatalogueJson(const std::vector<StatementEntry>& entries) {
  json::array out;
  for (const StatementEntry& e : entries) {
    json::object o;
    o["name"] = e.name;
    o["origin"] = e.origin;
    o["dialect"] = DialectName(e.dialect);
    o["database"] = e.database;
    o["schema"] = e.schema;
    // Present on T-SQL objects only, and empty there when the statement has no gap, so a reader
    // must not expect the key on SQLite objects.
    if (e.dialect == SqlDialect::TSql) o["grammar_gap"] = e.grammarGap;
    o["text"] = e.text;
    out.push_back(std::move(o));
  }
  return json::serialize(out) + "\n";
}

// Each index gives a comment line with its table and its use, then the statement from CriaIndice.
// The semicolon is added here, while the JSON form carries CriaIndice's text as it is. No dialect
// is asked for, as one text serves both.
std::string StatementIndexesText() {
  const auto& indices = const_sql::IndicesERP();
  std::string out = "-- Velmora01: " + std::to_string(indices.size()) +
                    " indexes on the ERP's tables that its statements are written to use (the "
                    "same text for SQL Server and SQLite)\n\n";
  for (const const_sql::IndiceERP& i : indices)
    out += std::string("-- ") + i.tabela + ": " + i.uso + "\n" + const_sql::CriaIndice(i) + ";\n\n";
  return out;
}

// The same indexes in the same order as in StatementIndexesText, with the name and the columns as
// fields of their own, so a reader need not take them out of the statement's text.
std::string StatementIndexesJson() {
  json::array out;
  for (const const_sql::IndiceERP& i : const_sql::IndicesERP())
    out.push_back(json::object{{"name", i.nome},
                               {"table", i.tabela},
                               {"columns", i.colunas},
                               {"used_by", i.uso},
                               {"text", const_sql::CriaIndice(i)}});
  return json::serialize(out) + "\n";
}

}  // namespace velmora::service
