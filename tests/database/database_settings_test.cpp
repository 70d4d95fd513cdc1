// The [DATABASE] section of Velmora01.ini: each key reaches its setting, any case; values that
// are not whole numbers of at least 0 and missing keys keep the defaults.
#include "database/database_settings.h"
#include "database_test.h"

using namespace velmora::util;
using namespace velmora::core;
using namespace velmora::logging;
using namespace velmora::database;
using namespace velmora::demo;

namespace {

TEST_F(DatabaseTest, TheDatabaseSectionOfTheSettingsFile) {
  // QUERY_TIMEOUT also stands under HTTP with 1, so reading 30 shows that the section counts. The
  // lower-case section header and odbc_driver key cover the case rule.
  folder_.Write("Velmora01.ini",
                "[HTTP]\nQUERY_TIMEOUT=1\n"
                "[database]\nodbc_driver=ODBC Driver 18 for SQL Server\nMYSQL_DRIVER=MariaDB\n"
                "SQLITE_ODBC_DRIVER=SQLite3 Teste\nTDS_VERSION=7.3\nLOGIN_TIMEOUT=5\n"
                "QUERY_TIMEOUT=30\nSQLITE_BUSY_TIMEOUT=250\nIDLE_PER_DEFINITION=2\nIDLE_TOTAL=4\n"
                "IDLE_SECONDS=9\nCNPJ_CACHE_SECONDS=0\nSQLITE_WRITERS=3\n");
  // No path is passed: the fixture has made folder_ the application folder, so the file must be
  // written there before this call.
  CarregaConfiguracaoBanco();
  const DatabaseSettings s = ConfiguracaoBanco();
  EXPECT_EQ(s.mssqlDriver, "ODBC Driver 18 for SQL Server");
  EXPECT_EQ(s.mysqlDriver, "MariaDB");
  EXPECT_EQ(s.sqliteOdbcDriver, "SQLite3 Teste");
  EXPECT_EQ(s.tdsVersion, "7.3");
  // CNPJ_CACHE_SECONDS=0 is the boundary case: zero is a valid value and must not fall back to the
  // default.
  const struct {
    const char* chave;
    int valor, esperado;
  } numeros[] = {
      {"LOGIN_TIMEOUT", s.loginTimeoutSeconds, 5},
      {"QUERY_TIMEOUT", s.queryTimeoutSeconds, 30},
      {"SQLITE_BUSY_TIMEOUT", s.sqliteBusyTimeoutMs, 250},
      {"IDLE_PER_DEFINITION", s.idleConnectionsPerDefinition, 2},
      {"IDLE_TOTAL", s.idleConnectionsTotal, 4},
      {"IDLE_SECONDS", s.idleConnectionSeconds, 9},
      {"CNPJ_CACHE_SECONDS", s.cnpjCacheSeconds, 0},
      {"SQLITE_WRITERS", s.sqliteWritersPerDatabase, 3},
  };
  for (const auto& n : numeros) EXPECT_EQ(n.valor, n.esperado) << n.chave;

  // The earlier load left 0 and 9 in these two settings. Getting 60 and 300 now shows that a
  // rejected value falls back to the default, not to what was loaded before.
  folder_.Write("Velmora01.ini", "[DATABASE]\nCNPJ_CACHE_SECONDS=-1\nIDLE_SECONDS=dez\n");
  CarregaConfiguracaoBanco();
  EXPECT_EQ(ConfiguracaoBanco().cnpjCacheSeconds, 60);
  EXPECT_EQ(ConfiguracaoBanco().idleConnectionSeconds, 300);
}

}  // namespace
