#pragma once
// Settings of the database layer. Read at start-up (CarregaConfiguracaoBanco) and replaced as a
// whole; readers take a copy, so a change never tears a setting another thread is using.
#include <string>

struct DatabaseSettings {
  // ODBC driver used for DriverID=MSSQL definitions (FreeTDS on Linux; "ODBC Driver 18 for
  // SQL Server" for Microsoft's driver).
  std::string mssqlDriver = "FreeTDS";
  // ODBC driver for DriverID=MySQL definitions.
  std::string mysqlDriver = "MySQL";
  // ODBC driver for "sqlite-odbc:" server instances.
  std::string sqliteOdbcDriver = "SQLite3";
  // TDS protocol version passed to FreeTDS (ignored by other drivers).
  std::string tdsVersion = "7.4";
  // Seconds to wait for a login (0: the driver's default, which for FreeTDS is forever).
  int loginTimeoutSeconds = 15;
  // Seconds a statement may run before it is cancelled (0: no limit).
  int queryTimeoutSeconds = 300;
  // Milliseconds an SQLite statement waits for a lock held by another connection.
  int sqliteBusyTimeoutMs = 10000;
  // Idle physical connections kept for reuse: per definition and in total.
  int idleConnectionsPerDefinition = 8;
  int idleConnectionsTotal = 32;
  // Seconds an idle physical connection is kept before it is closed.
  int idleConnectionSeconds = 300;
  // Seconds the multi-store catalogue's answer for a CNPJ is reused (0: looked up every time).
  int cnpjCacheSeconds = 60;
};

DatabaseSettings ConfiguracaoBanco();
void DefineConfiguracaoBanco(const DatabaseSettings& settings);

// Reads section [DATABASE] of "Velmora01.ini" in the application folder: keys ODBC_DRIVER,
// MYSQL_DRIVER, SQLITE_ODBC_DRIVER, TDS_VERSION, LOGIN_TIMEOUT, QUERY_TIMEOUT,
// SQLITE_BUSY_TIMEOUT, IDLE_PER_DEFINITION, IDLE_TOTAL, IDLE_SECONDS, CNPJ_CACHE_SECONDS.
// Missing keys keep the defaults above.
void CarregaConfiguracaoBanco();
