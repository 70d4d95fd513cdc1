#pragma once
// Connection definitions ("Database=...;User_Name=...;Password=...;Server=...;DriverID=...;
// MARS=Yes") and their translation into what each backend opens. This is the one place where a
// definition becomes an ODBC connection string or an SQLite file path.
//
// Server instances:
//   "sqlite:<folder>"       the SQLite backend; database X is <folder>/X.db, a relative folder
//                           taken from the application folder.
//   "sqlite-odbc:<folder>"  the same files through the SQLite ODBC driver (tests and
//                           diagnostics of the ODBC backend without SQL Server).
//   anything else           SQL Server through ODBC (driver from the database settings).
#include <string>
#include <string_view>

namespace velmora::database {
struct ConnectionDefinition {
  std::string database;
  std::string user;
  std::string password;
  std::string server;
  std::string driver;  // DriverID: "MSSQL", "ODBC", "MySQL"
  bool mars = false;
};

// "Database=" database ";User_Name=" user ";Password=" password ";Server=" server ";DriverID="
// driver ";MARS=Yes"
std::string MontaDefinicaoConexao(const std::string& database, const std::string& user,
                                  const std::string& password, const std::string& server,
                                  const std::string& driver);

// Reads a definition. Keys are matched case-insensitively; unknown keys are ignored. A value
// may be written in braces ({a;b}, "}}" for a literal "}") to hold ";".
ConnectionDefinition LeDefinicaoConexao(std::string_view definition);

enum class BackendKind { SQLite, OdbcSQLite, Odbc };

BackendKind BackendOf(const ConnectionDefinition& def);

// The SQLite file of a definition whose server is "sqlite:" or "sqlite-odbc:". Throws
// DatabaseError when the database name is empty or would leave the instance's folder.
std::string CaminhoBancoSQLite(const ConnectionDefinition& def);

// The ODBC connection string for a definition whose backend is Odbc or OdbcSQLite. Throws
// DatabaseError for a driver identifier this layer does not know.
std::string TraduzDefinicaoODBC(const ConnectionDefinition& def);

// A value for an ODBC connection string: unchanged when it is plain, in braces otherwise.
std::string ValorODBC(std::string_view value);

}  // namespace velmora::database
