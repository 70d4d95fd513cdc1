#pragma once
// The ODBC backend (unixODBC; FreeTDS or Microsoft's driver for SQL Server, the SQLite ODBC
// driver for "sqlite-odbc:" instances). All calls use the wide-character API so texts keep their
// accents; named ":params" are turned into "?" markers and bound as typed parameters (texts as
// SQL_C_WCHAR). Login and statement time-outs come from the database settings.
#include <memory>
#include <string>
#include <vector>

#include "database/connection.h"

namespace velmora::database {
struct OdbcSession;

// The names of the ODBC drivers the driver manager knows (unixODBC's odbcinst.ini; on Windows
// the drivers installed), as SQLDrivers lists them.
std::vector<std::string> DriversOdbc();

class OdbcConnection final : public Connection {
 public:
  OdbcConnection();
  ~OdbcConnection() override;
  OdbcConnection(const OdbcConnection&) = delete;
  OdbcConnection& operator=(const OdbcConnection&) = delete;

  void Open(const std::string& definition) override;
  // Opens a session from a ready ODBC connection string ("Driver={...};...").
  void OpenConnectionString(const std::string& odbcConnectionString);
  void Close() override;
  bool IsOpen() const override;
  const std::string& Definition() const override { return definition_; }
  util::SqlDialect Dialect() const override;

  void ExecuteBatch(std::string_view sql, const Params& params = {}) override;
  std::unique_ptr<Query> OpenQuery(std::string_view sql, const Params& params = {}) override;

  void StartTransaction() override;
  void Commit() override;
  void Rollback() override;
  bool InTransaction() const override;
  bool ResetState() override;
  bool EndUse() override;

 private:
  std::shared_ptr<OdbcSession> session_;
  std::string definition_;
};

}  // namespace velmora::database
