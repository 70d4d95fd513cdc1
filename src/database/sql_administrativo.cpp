#include "database/sql_administrativo.h"

#include <stdexcept>

#include "database/conexao_padrao.h"
#include "util/json_values.h"
#include "util/text.h"

namespace velmora::database {

using namespace velmora::util;

namespace json = boost::json;

std::string ParametroObrigatorio(const json::object& params, std::string_view name) {
  const json::value* v = params.if_contains(name);
  if (!v) throw std::runtime_error("Parâmetro '" + std::string(name) + "' não informado.");
  return JSONTexto(v);
}

bool ParametroLigado(const json::object& params, std::string_view name) {
  const json::value* v = params.if_contains(name);
  return !v || AsciiLowerCopy(JSONTexto(v)) != "false";
}

std::optional<json::array> ExecutaSQLAdministrativo(TConexaoPadrao& conexao,
                                                    const json::object& request) {
  const std::string instance = ParametroObrigatorio(request, "instance");
  const std::string database = ParametroObrigatorio(request, "database");
  const std::string username = ParametroObrigatorio(request, "username");
  const std::string password = ParametroObrigatorio(request, "password");
  const std::string sql = ParametroObrigatorio(request, "sql");
  std::string driver = JSONTexto(request.if_contains("driver"));
  if (driver.empty()) driver = "MSSQL";
  const bool addnull = ParametroLigado(request, "addnull");
  const bool returns = ParametroLigado(request, "return");

  // The whole connect-and-run under the auxiliary connection's lock: nobody reconnects the
  // connection under a running statement.
  ScopedLock lock(conexao.TravaAuxiliar());
  ConexaoBanco& aux = conexao.FDConexaoAux();
  if (!conexao.ConectaBanco(instance, database, username, password, driver, &aux))
    return std::nullopt;
  if (returns) return conexao.GerarJSONTable(sql, addnull, &aux);
  conexao.ExecutaComandoSQL(sql, &aux);
  return json::array{};
}

}  // namespace velmora::database
