#pragma once
// The administrator's SQL on a database of his choice, shared by the administration method
// ExecSQL and the central service's EXECSQL web method. The statement is the administrator's
// own text by design: it runs with the credentials he sends, on the auxiliary connection.
#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace velmora::database {
class TConexaoPadrao;

// Members of the request: instance, database, username, password, sql (required), driver
// ("MSSQL" when empty or absent), addnull and return (true unless their text, in lower case, is
// "false"). With return, the statement's rows (GerarJSONTable); without it the statement is
// executed and the result is empty. None when the connection could not be made. Throws
// std::runtime_error for a missing member or a failing statement.
//
// The whole connect-and-run holds the auxiliary connection's lock, so nobody reconnects that
// connection under a running statement.
std::optional<boost::json::array> ExecutaSQLAdministrativo(TConexaoPadrao& conexao,
                                                           const boost::json::object& request);

// A required member's text; throws "Parâmetro '<name>' não informado." when it is absent.
std::string ParametroObrigatorio(const boost::json::object& params, std::string_view name);
// A switch member: true unless present with the text "false" (any case).
bool ParametroLigado(const boost::json::object& params, std::string_view name);

}  // namespace velmora::database
