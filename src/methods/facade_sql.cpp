#include "methods/facade_sql.h"

#include <stdexcept>

#include "core/server_info.h"
#include "database/conexao_padrao.h"
#include "database/sql_administrativo.h"
#include "http/http_server.h"
#include "methods/method_host.h"
#include "util/command_text.h"
#include "util/json_values.h"
#include "util/text.h"

namespace velmora::methods {

using namespace velmora::util;
using namespace velmora::core;
using namespace velmora::http;
using namespace velmora::database;

namespace json = boost::json;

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
  return ExecutaSQLAdministrativo(server.Conexao(), params).value_or(json::array{});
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
    const ServiceLogin login = conexao.LoginAtual();
    connected = conexao.ConectaBanco(conexao.Instancia(), database, login.user, login.password,
                                     "MSSQL", &aux);
  }
  if (!connected) return {};

  const bool free = UpperText(table) == "FREE";
  const std::string sql = free ? p1 : ExecSQLURLQuery(aux.Dialect(), table, p1, p2);
  if (free && IsCommandStatement(sql)) {
    conexao.ExecutaComandoSQL(sql, &aux);
    return {};
  }
  return conexao.GerarJSONTable(sql, true, &aux);
}

}  // namespace velmora::methods
