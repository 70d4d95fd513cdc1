// Production orders: the reads of the production app and its three postings.
#include "operations/producao.h"

#include <climits>
#include <cstdint>
#include <stdexcept>

#include "database/conexao_padrao.h"
#include "logging/log.h"
#include "operations/const_sql_producao.h"
#include "operations/linhas_lancamento.h"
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

constexpr const char* kErroOrdens = "Erro ao retornar ordens de produção: ";
constexpr const char* kErroItens = "Erro ao retornar itens de ordens de produção: ";
constexpr const char* kErroGravarOrdem = "Erro ao gravar ordem de produção: ";
constexpr const char* kErroProducaoPedido =
    "Erro ao retornar produtos lançados na pedido produção: ";
constexpr const char* kErroLancar = "Erro ao lançar quantidade produzida em ordem de produção: ";
constexpr const char* kErroCancelar =
    "Erro ao cancelar quantidade produzida em ordem de produção: ";

std::string Descreve(const json::value* v) {
  return v ? json::serialize(*v) : std::string("ausente");
}

// A date of the period as the statement compares it. SQL Server reads the app's "dd/mm/yyyy"
// itself (the session's date format); SQLite keeps date-times as ISO text, so there the text is
// read here, and a text that is no date is refused instead of being compared as text.
Param DataPeriodo(const char* nome, const std::string& texto, SqlDialect dialect) {
  if (dialect == SqlDialect::TSql) return TextParam(nome, texto);
  const json::value v = json::string(texto);
  const TDateTime dt = JSONDataHora(&v);
  if (dt == 0) throw std::runtime_error("Data inválida: \"" + texto + "\"");
  return DateTimeParam(nome, dt);
}

// The app's date members of an order row, on SQLite, as the ISO text stored there; on SQL Server
// the text goes in as the app wrote it.
void DatasDoApp(json::object& row, SqlDialect dialect) {
  if (dialect != SqlDialect::SQLite) return;
  for (const char* nome : {"DATA_PRODUCAO", "DATA_LANCAMENTO"}) {
    json::value* v = BuscaValor(row, nome);
    if (!v || !v->is_string()) continue;
    const TDateTime dt = JSONDataHora(v);
    if (dt != 0) *v = json::string(FormatDateTimePattern("yyyy-mm-dd hh:nn:ss", dt));
  }
}

// An order number the app gave: a whole number from 1 up (a text or a JSON number).
int32_t NumeroDoApp(const json::value* v) {
  long long n = 0;
  const bool ok = v && ((v->is_int64() && (n = v->as_int64(), true)) ||
                        (v->is_string() && LeInteiro(std::string(v->get_string()), n)));
  if (!ok || n < 1 || n > INT32_MAX) throw std::runtime_error("NUMERO inválido: " + Descreve(v));
  return static_cast<int32_t>(n);
}

// Recomputes the produced quantity of the order item; throws with the database's reason.
void RecontaItem(Connection& c, int32_t numero, int32_t codProd) {
  c.ExecuteBatch(const_sql::kRecontaProducaoItem,
                 {IntParam("NUMERO", numero), IntParam("COD_PROD", codProd)});
}

int32_t ProximaOrdem(Connection& c) {
  auto q = c.OpenQuery(const_sql::ProximaOrdemProducao(c.Dialect()));
  if (!q->Next()) throw std::runtime_error("Nenhum resultado em maxped.");
  return static_cast<int32_t>(q->AsInt64(static_cast<size_t>(q->ColumnIndex("maxped"))));
}

json::array& ListaDoPedido(json::array& jsonReq, size_t i, const char* nome) {
  if (jsonReq.size() < 2)
    throw std::runtime_error("JsonReq deve trazer a lista de ordens e a lista de itens.");
  if (!jsonReq[i].is_array())
    throw std::runtime_error(std::string("A lista de ") + nome + " não é um array JSON.");
  return jsonReq[i].as_array();
}

Falha ErroLancamento(const char* prefixo, const std::exception& e) {
  Falha falha = FalhaDe(prefixo, e);
  GravaLog(falha.motivo);
  return falha;
}

}  // namespace

std::vector<std::string> SQLOrdemProducao(json::array& ordens, json::array& itens,
                                          DestinoSQL dialect, int32_t numero) {
  // The order the items belong to: the first order row's own number, else the drawn one.
  std::string numeroOrdem = std::to_string(numero);
  for (size_t i = 0; i < ordens.size(); ++i) {
    json::object& row = Linha(ordens, i);
    if (const json::value* v = BuscaValor(row, "NUMERO")) {
      const int32_t n = NumeroDoApp(v);
      if (i == 0) numeroOrdem = std::to_string(n);
    }
    DatasDoApp(row, dialect);
  }
  for (size_t i = 0; i < itens.size(); ++i) {
    json::object& row = Linha(itens, i);
    if (const json::value* v = BuscaValor(row, "NUMERO"))
      NumeroDoApp(v);
    else if (ordens.empty())
      throw std::runtime_error("Item sem NUMERO e sem ordem de produção.");
    // A new item: SQL Server refuses an explicit null in an identity column, so a null ID is
    // left to the database, as a missing one.
    for (auto it = row.begin(); it != row.end(); ++it) {
      if (SameTextCI(it->key(), "ID") && it->value().is_null()) {
        row.erase(it);
        break;
      }
    }
  }
  AdicionaCampo(ordens, "COD_LOJA", "1");
  AdicionaCampo(ordens, "NUMERO", std::to_string(numero));
  AdicionaCampo(itens, "COD_LOJA", "1");
  AdicionaCampo(itens, "NUMERO", numeroOrdem);
  // The server adds no expression: every value of the app goes in as a literal.
  std::vector<std::string> sql;
  GerarSQLUpsert(ordens, "PRODUCAO_PEDIDO_NOTA", {"NUMERO"}, {}, sql, ColunasExpressao::Nenhuma(),
                 dialect);
  GerarSQLUpsert(itens, "PRODUCAO_PEDIDO_ITEM", {"ID"}, {}, sql, ColunasExpressao::Nenhuma(),
                 dialect);
  return sql;
}

std::vector<std::string> SQLQuantidadeProduzida(json::array& linhas, DestinoSQL dialect) {
  for (size_t i = 0; i < linhas.size(); ++i) {
    json::object& row = Linha(linhas, i);
    RecusaExpressoesDoApp(row, {"DT_PRODUCAO"});
    DecimalObrigatorio(BuscaValor(row, "QTDE"), "Quantidade");
  }
  AdicionaCampo(linhas, "COD_LOJA", "1");
  AdicionaCampo(linhas, "DT_PRODUCAO", const_sql::DataProducaoHoje(dialect));
  std::vector<std::string> sql;
  GerarSQLInsert(linhas, "PRODUCAO_PEDIDO_PRODUCAO", {}, sql,
                 ColunasExpressao::Lista({"DT_PRODUCAO"}), dialect);
  return sql;
}

ResultadoLeitura RetornarOrdensProducao(TConexaoPadrao& modulo, const std::string& banco,
                                        const std::string& dataini, const std::string& datafim,
                                        const std::string& key, int32_t valor,
                                        const std::string& filtro) {
  ConexaoOperacao conexao(modulo, banco, key);
  if (!conexao.Conectada()) return SemConexao();
  try {
    const SqlDialect dialect = conexao->Dialect();
    const const_sql::FiltroOrdens tipo = valor == 0 ? const_sql::FiltroOrdens::Todas
                                         : SameTextCI(filtro, "cod_setor")
                                             ? const_sql::FiltroOrdens::Setor
                                             : const_sql::FiltroOrdens::Funcionario;
    Params params = {DataPeriodo("p1", dataini, dialect), DataPeriodo("p2", datafim, dialect)};
    if (valor != 0) params.push_back(IntParam("valor", valor));
    return conexao.Modulo().GerarJSONTableTexto(const_sql::OrdensProducao(dialect, tipo), true,
                                                conexao.get(), params);
  } catch (const std::exception& e) {
    // Answered as [], the reason only in the log.
    GravaLog(kErroOrdens + std::string(e.what()));
    return FalhaCom({}, e);
  }
}

ResultadoLeitura RetornarItensOrdensProducao(TConexaoPadrao& modulo, const std::string& banco,
                                             const std::string& filtro, const std::string& key) {
  ConexaoOperacao conexao(modulo, banco, key);
  if (!conexao.Conectada()) return SemConexao();
  try {
    // The condition is required: without one the statement would end in "where ".
    if (Trim(filtro, " \t\r\n").empty()) throw std::runtime_error("filtro vazio.");
    return conexao.Modulo().GerarJSONTableTexto(
        const_sql::ItensOrdensProducao(conexao->Dialect(), filtro), true, conexao.get());
  } catch (const std::exception& e) {
    // Answered as [], the reason only in the log.
    GravaLog(kErroItens + std::string(e.what()));
    return FalhaCom({}, e);
  }
}

Resultado<> GravarOrdemProducao(TConexaoPadrao& modulo, const std::string& banco,
                                json::array& jsonReq, const std::string& key) {
  ConexaoOperacao conexao(modulo, banco, key);
  if (!conexao.Conectada()) return SemConexao();
  Connection& c = *conexao;
  try {
    json::array& ordens = ListaDoPedido(jsonReq, 0, "ordens");
    json::array& itens = ListaDoPedido(jsonReq, 1, "itens");
    TransactionScope transacao(c);
    // Held to the end: a second order drawn meanwhile would take the same number and its upsert
    // would overwrite this one.
    auto numeracao = TravaNumeracao(c, "PRODUCAO_PEDIDO_NOTA");
    ExecutaLotePostagem(modulo, c, SQLOrdemProducao(ordens, itens, c.Destino(), ProximaOrdem(c)));
    transacao.Commit();
    return Feito{};
  } catch (const std::exception& e) {
    return ErroLancamento(kErroGravarOrdem, e);
  }
}

ResultadoLeitura RetornarProducaoPedido(TConexaoPadrao& modulo, const std::string& banco,
                                        const std::string& numero, const std::string& codProd,
                                        const std::string& key) {
  ConexaoOperacao conexao(modulo, banco, key);
  if (!conexao.Conectada()) return SemConexao();
  try {
    return conexao.Modulo().GerarJSONTableTexto(
        const_sql::ProducaoPedido(conexao->Dialect()), true, conexao.get(),
        {TextParam("numero", numero), TextParam("cod_prod", codProd)});
  } catch (const std::exception& e) {
    // Answered as [], the reason only in the log.
    GravaLog(kErroProducaoPedido + std::string(e.what()));
    return FalhaCom({}, e);
  }
}

Resultado<> LancarQuantidadeProduzida(TConexaoPadrao& modulo, const std::string& banco,
                                      json::array& jsonReq, const std::string& key) {
  ConexaoOperacao conexao(modulo, banco, key);
  if (!conexao.Conectada()) return SemConexao();
  Connection& c = *conexao;
  try {
    const std::vector<std::string> sql = SQLQuantidadeProduzida(jsonReq, c.Destino());
    TransactionScope transacao(c);
    // A recount reads the entries of the others: two postings recounting the same item at once
    // must not each miss the other's entry.
    auto serie = TravaSerie(c, "PRODUCAO_PEDIDO_PRODUCAO");
    ExecutaLotePostagem(modulo, c, sql);
    for (const json::value& linha : jsonReq) {
      const json::object& row = linha.as_object();
      RecontaItem(c, JSONInteiro(BuscaValor(row, "NUMERO")),
                  JSONInteiro(BuscaValor(row, "COD_PROD")));
    }
    transacao.Commit();
    return Feito{};
  } catch (const std::exception& e) {
    return ErroLancamento(kErroLancar, e);
  }
}

Resultado<> CancelarQuantidadeProduzida(TConexaoPadrao& modulo, const std::string& banco,
                                        const std::string& id, const std::string& key) {
  ConexaoOperacao conexao(modulo, banco, key);
  if (!conexao.Conectada()) return SemConexao();
  Connection& c = *conexao;
  try {
    long long valor = 0;
    if (!LeInteiro(id, valor) || valor < INT32_MIN || valor > INT32_MAX)
      throw std::runtime_error("ID inválido: \"" + id + "\"");
    TransactionScope transacao(c);
    auto serie = TravaSerie(c, "PRODUCAO_PEDIDO_PRODUCAO");
    int32_t numero = 0, codProd = 0;
    {
      auto q = c.OpenQuery(const_sql::kProducaoPorId, {IntParam("ID", valor)});
      // Nothing to cancel is not a cancellation: the app must not show it as done.
      if (!q->Next()) throw std::runtime_error("Lançamento " + id + " não encontrado.");
      numero = static_cast<int32_t>(q->AsInt64(0));
      codProd = static_cast<int32_t>(q->AsInt64(1));
    }
    try {
      modulo.ExecutaComandoSQL(const_sql::kCancelaProducao, {IntParam("ID", valor)}, &c);
    } catch (const DatabaseError& e) {
      GravaLog(e.what());
      throw FalhaOperacao(std::string("SQL: ") + const_sql::kCancelaProducao, e);
    }
    RecontaItem(c, numero, codProd);
    transacao.Commit();
    return Feito{};
  } catch (const std::exception& e) {
    return ErroLancamento(kErroCancelar, e);
  }
}

}  // namespace velmora::operations
