/*
 * Loads the database settings from an INI file and passes them to and from the current context.
 * Loading fills a fresh record through a callback that the INI parser runs for each entry, and
 * stores it only when parsing has ended, so a half-read record is not published.
 */
#include "database/database_settings.h"

#include <ini.h>

#include <charconv>
#include <cstring>

#include "core/app_folder.h"

namespace velmora::database {

using namespace velmora::util;
using namespace velmora::core;
using namespace velmora::logging;

namespace {

bool SameKey(const char* a, const char* b) { return strcasecmp(a, b) == 0; }

// Accepts a value only when the whole text is a non-negative number that fits an int; "30s", "-1",
// an empty text or an overflow leaves the target as it was.
void ReadInt(const char* value, int& target) {
  int v = 0;
  const char* end = value + std::strlen(value);
  auto [p, ec] = std::from_chars(value, end, v);
  if (ec == std::errc() && p == end && v >= 0) target = v;
}

// Returns 1 for unknown sections and keys too, because the parser takes 0 as an error.
int Handler(void* user, const char* section, const char* name, const char* value) {
  auto& s = *static_cast<DatabaseSettings*>(user);
  if (!SameKey(section, "DATABASE")) return 1;
  if (SameKey(name, "ODBC_DRIVER")) {
    if (*value) s.mssqlDriver = value;
  } else if (SameKey(name, "MYSQL_DRIVER")) {
    if (*value) s.mysqlDriver = value;
  } else if (SameKey(name, "SQLITE_ODBC_DRIVER")) {
    if (*value) s.sqliteOdbcDriver = value;
  } else if (SameKey(name, "TDS_VERSION")) {
    // Unlike the driver names, this may be set to empty, which makes TraduzDefinicaoODBC leave out
    // TDS_Version.
    s.tdsVersion = value;
  } else if (SameKey(name, "LOGIN_TIMEOUT")) {
    ReadInt(value, s.loginTimeoutSeconds);
  } else if (SameKey(name, "QUERY_TIMEOUT")) {
    ReadInt(value, s.queryTimeoutSeconds);
  } else if (SameKey(name, "SQLITE_BUSY_TIMEOUT")) {
    ReadInt(value, s.sqliteBusyTimeoutMs);
  } else if (SameKey(name, "SQLITE_WRITERS")) {
    ReadInt(value, s.sqliteWritersPerDatabase);
  } else if (SameKey(name, "IDLE_PER_DEFINITION")) {
    ReadInt(value, s.idleConnectionsPerDefinition);
  } else if (SameKey(name, "IDLE_TOTAL")) {
    ReadInt(value, s.idleConnectionsTotal);
  } else if (SameKey(name, "IDLE_SECONDS")) {
    ReadInt(value, s.idleConnectionSeconds);
  } else if (SameKey(name, "CNPJ_CACHE_SECONDS")) {
    ReadInt(value, s.cnpjCacheSeconds);
  }
  return 1;
}

}  // namespace

DatabaseSettings ConfiguracaoBanco() { return CurrentContext().Database(); }

void DefineConfiguracaoBanco(const DatabaseSettings& settings) {
  CurrentContext().SetDatabase(settings);
}

void CarregaConfiguracaoBanco() {
  DatabaseSettings s;
  const std::string path = ApplicationFolder() + "Velmora01.ini";
  ini_parse(path.c_str(), Handler, &s);  // a missing file keeps the defaults
  DefineConfiguracaoBanco(s);
}

}  // namespace velmora::database
