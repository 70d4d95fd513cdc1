#include "methods/facade_sql.h"

#include <stdexcept>

#include "core/server_info.h"
#include "database/conexao_padrao.h"
#include "http/http_server.h"
#include "methods/method_host.h"
#include "util/command_text.h"
#include "util/json_values.h"
#include "util/text.h"

namespace json = boost::json;

namespace {

std::string Required(const json::object& params, std::string_view name) {
  const json::value* v = params.if_contains(name);
  if (!v) throw std::runtime_error("Parâmetro '" + std::string(name) + "' não informado.");
  return JSONTexto(v);
}

bool Switch(const json::object& params, std::string_view name) {
  const json::value* v = params.if_contains(name);
  return !v || AsciiLowerCopy(JSONTexto(v)) != "false";
}

}  // namespace

std::string ExecSQLURLQuery(SqlDialect dialect, const std::string& table, const std::string& p1,
                            const std::string& p2) {
  std::string rest = p2;
  std::string rows;
  int32_t n = 0;
  if (p1.empty()) {
    rows = "1000";
  } else if (TryWholeInteger(p1, n)) {
    rows = p1;
  } else {
    rest = p1;
  }
  if (dialect == SqlDialect::SQLite) {
    std::string sql = "select * from " + table + " " + rest;
    if (!rows.empty()) sql += " limit " + std::to_string(LeadingInteger(rows));
    return sql;
  }
  const std::string limit = rows.empty() ? "" : (p1.empty() ? " top 1000 " : " top " + p1);
  return "select " + limit + " * from " + table + " " + rest;
}

bool IsCommandStatement(const std::string& statement) {
  return statement.find("UPDATE ") != std::string::npos ||
         statement.find("INSERT ") != std::string::npos ||
         statement.find("DELETE ") != std::string::npos;
}

json::array ExecSQL(MethodHost& server, const json::object& params) {
  const std::string instance = Required(params, "instance");
  const std::string database = Required(params, "database");
  const std::string username = Required(params, "username");
  const std::string password = Required(params, "password");
  const std::string sql = Required(params, "sql");
  std::string driver = params.if_contains("driver") ? JSONTexto(params.if_contains("driver")) : "";
  if (driver.empty()) driver = "MSSQL";
  const bool addnull = Switch(params, "addnull");
  const bool returns = Switch(params, "return");

  TConexaoPadrao& conexao = server.Conexao();
  ScopedLock lock(conexao.TravaAuxiliar());
  ConexaoBanco& aux = conexao.FDConexaoAux();
  if (!conexao.ConectaBanco(instance, database, username, password, driver, &aux)) return {};
  if (returns) return conexao.GerarJSONTable(sql, addnull, &aux);
  conexao.ExecutaComandoSQL(sql, true, &aux);
  return {};
}

json::array ExecSQLURL(MethodHost& server, const std::string& database, const std::string& table,
                       const std::string& p1, const std::string& p2) {
  TConexaoPadrao& conexao = server.Conexao();
  ScopedLock lock(conexao.TravaAuxiliar());
  ConexaoBanco& aux = conexao.FDConexaoAux();
  bool connected = false;
  if (database == "0") {
    connected = conexao.ConectaBancoMatriz(&aux);
  } else {
    const ServiceLogin login = LoginAtual();
    connected = conexao.ConectaBanco(ServerInfo.Instancia, database, login.user, login.password,
                                     "MSSQL", &aux);
  }
  if (!connected) return {};

  const bool free = UpperText(table) == "FREE";
  const std::string sql = free ? p1 : ExecSQLURLQuery(aux.Dialect(), table, p1, p2);
  if (free && IsCommandStatement(sql)) {
    conexao.ExecutaComandoSQL(sql, true, &aux);
    return {};
  }
  return conexao.GerarJSONTable(sql, true, &aux);
}
