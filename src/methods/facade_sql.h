#pragma once
// The SQL methods of TFacadePadrao. Both run on the connection module's auxiliary connection
// FDConexaoAux, holding its lock (TravaAuxiliar) for the whole connect-and-run, so calls (and
// every other user of that connection) go one at a time, while requests on the other
// connections go on. Errors are raised to the caller (the transport answers 500); a connection
// that fails gives an empty array.
#include <boost/json.hpp>
#include <string>

#include "database/connection.h"

namespace velmora::methods {
class MethodHost;

// params: instance, database, username, password, sql (required); driver ("MSSQL"), addnull
// and return (true unless their text is "false").
boost::json::array ExecSQL(MethodHost& server, const boost::json::object& params);
// table "FREE" (any case): p1 is the statement. Otherwise a select of `table` with a row limit
// (p1 an integer, 1000 when empty) or, when p1 is not an integer, p1 as the rest of the query.
// database "0" is the head office; any other name a database on the head-office server.
boost::json::array ExecSQLURL(MethodHost& server, const std::string& database,
                              const std::string& table, const std::string& p1,
                              const std::string& p2);

// The query ExecSQLURL runs for a table (SQL Server writes the limit as "top", SQLite as
// "limit").
std::string ExecSQLURLQuery(util::SqlDialect dialect, const std::string& table,
                            const std::string& p1, const std::string& p2);
// Whether a FREE statement runs as a command (it holds "UPDATE ", "INSERT " or "DELETE ").
bool IsCommandStatement(const std::string& statement);

}  // namespace velmora::methods
