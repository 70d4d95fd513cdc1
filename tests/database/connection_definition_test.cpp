// Connection definitions, their translation into ODBC connection strings and SQLite paths, the
// provider text conversion, and named parameters.
#include "database/connection_definition.h"
#include "database/conexao_padrao.h"
#include "database/named_params.h"
#include "database_test.h"

using namespace velmora::util;
using namespace velmora::core;
using namespace velmora::logging;
using namespace velmora::database;
using namespace velmora::demo;

namespace {

// The arguments are database, user, password, server and driver. MARS=Yes is written although no
// argument asks for it. Comparing the whole string pins the item order as well as the values.
TEST(ConnectionDefinition, IsWrittenInItsFixedOrderAndReadBack) {
  const std::string def =
      MontaDefinicaoConexao("BancoPalvoMatriz", "VelmoraAdm", "segredo", ".\\Palvo", "MSSQL");
  EXPECT_EQ(def,
            "Database=BancoPalvoMatriz;User_Name=VelmoraAdm;Password=segredo;Server=.\\Palvo;"
            "DriverID=MSSQL;MARS=Yes");
  ConnectionDefinition d = LeDefinicaoConexao(def);
  EXPECT_EQ(d.database, "BancoPalvoMatriz");
  EXPECT_EQ(d.user, "VelmoraAdm");
  EXPECT_EQ(d.password, "segredo");
  EXPECT_EQ(d.server, ".\\Palvo");
  EXPECT_EQ(d.driver, "MSSQL");
  EXPECT_TRUE(d.mars);
}

TEST(ConnectionDefinition, AValueHoldingASemicolonCannotAddItems) {
  // The database name comes from the apps: "x;Server=outro" must stay one value.
  const std::string def = MontaDefinicaoConexao("x;Server=outro", "u", "p;w}d", "srv", "MSSQL");
  // A reader that split at each semicolon would end the database name at x and take outro as the
  // server, so the asserted srv matters as much as the name. The password adds a lone closing
  // brace, which must survive the round trip too.
  ConnectionDefinition d = LeDefinicaoConexao(def);
  EXPECT_EQ(d.database, "x;Server=outro");
  EXPECT_EQ(d.password, "p;w}d");
  EXPECT_EQ(d.server, "srv");
}

// One translation case. The expected text holds the password without its opening brace, so it
// becomes the real expectation after the loop below has patched it.
struct OdbcCase {
  const char* server;
  const char* driver;
  const char* mssqlDriverSetting;
  const char* expected;
};

TEST(ConnectionDefinition, TranslatesIntoTheDriversConnectionString) {
  // The rows vary how the server is split: under FreeTDS a leading dot becomes localhost and
  // ",1433" moves into Port, while MySQL takes its port after a colon. Lower-case mssql is
  // accepted, and the Microsoft driver gets no TDS_Version or ClientCharset. With driver ODBC the
  // server is a DSN name.
  const OdbcCase cases[] = {
      {".\\Palvo", "MSSQL", "FreeTDS",
       "Driver={FreeTDS};Server=localhost\\Palvo;TDS_Version=7.4;ClientCharset=UTF-8;"
       "Database=Banco;UID=VelmoraAdm;PWD=se;gredo};MARS_Connection=Yes"},
      {"10.0.0.5,1433", "MSSQL", "FreeTDS",
       "Driver={FreeTDS};Server=10.0.0.5;Port=1433;TDS_Version=7.4;ClientCharset=UTF-8;"
       "Database=Banco;UID=VelmoraAdm;PWD=se;gredo};MARS_Connection=Yes"},
      {"db.loja.local\\SQL2019", "mssql", "ODBC Driver 18 for SQL Server",
       "Driver={ODBC Driver 18 for SQL Server};Server=db.loja.local\\SQL2019;Database=Banco;"
       "UID=VelmoraAdm;PWD=se;gredo};MARS_Connection=Yes"},
      {"db:3306", "MySQL", "FreeTDS",
       "Driver={MySQL};Server=db;Port=3306;Database=Banco;UID=VelmoraAdm;PWD=se;gredo};"
       "CHARSET=utf8mb4"},
      {"MinhaFonte", "ODBC", "FreeTDS",
       "DSN=MinhaFonte;Database=Banco;UID=VelmoraAdm;PWD=se;gredo}"},
  };
  // This is a plain TEST without the DatabaseTest fixture, so it brings its own guard for the
  // process-wide settings replaced in the loop.
  ContextGuard guard;
  for (const OdbcCase& c : cases) {
    DatabaseSettings s;
    s.mssqlDriver = c.mssqlDriverSetting;
    // Must come before the translation: TraduzDefinicaoODBC receives just the definition and takes
    // the driver name from the current settings.
    DefineConfiguracaoBanco(s);
    ConnectionDefinition d = LeDefinicaoConexao(
        MontaDefinicaoConexao("Banco", "VelmoraAdm", "se;gredo", c.server, c.driver));
    // The password holds ";": it travels in braces.
    std::string expected = c.expected;
    const std::string raw = "PWD=se;gredo}";
    // A new row must contain this exact password text, because find would otherwise return npos
    // and replace would throw std::out_of_range.
    expected.replace(expected.find(raw), raw.size(), "PWD={se;gredo}");
    EXPECT_EQ(TraduzDefinicaoODBC(d), expected) << c.server;
  }
  // An unknown driver name is still written and read back without an error; the refusal comes at
  // translation.
  ConnectionDefinition sybase =
      LeDefinicaoConexao(MontaDefinicaoConexao("B", "u", "p", "s", "Sybase"));
  EXPECT_THROW(TraduzDefinicaoODBC(sybase), DatabaseError);
}

TEST(ConnectionDefinition, SqliteInstancesNameFilesInTheirFolder) {
  ConnectionDefinition d = LeDefinicaoConexao(
      MontaDefinicaoConexao("BancoPalvoMatriz", "", "", "sqlite:/srv/dados", "MSSQL"));
  // The definition says DriverID=MSSQL, yet the server prefix decides the backend.
  EXPECT_EQ(BackendOf(d), BackendKind::SQLite);
  EXPECT_EQ(CaminhoBancoSQLite(d), "/srv/dados/BancoPalvoMatriz.db");
  // This folder ends in a slash and the one above did not, but both give
  // /srv/dados/BancoPalvoMatriz.db.
  d.server = "sqlite-odbc:/srv/dados/";
  EXPECT_EQ(BackendOf(d), BackendKind::OdbcSQLite);
  EXPECT_EQ(TraduzDefinicaoODBC(d),
            "Driver={SQLite3};Database=/srv/dados/BancoPalvoMatriz.db;NoCreat=1;Timeout=10000");
  d.server = ".\\Palvo";
  EXPECT_EQ(BackendOf(d), BackendKind::Odbc);
}

TEST(ConverteStrConexao, ReadsTheFourItemsOfTheProvidersText) {
  // Provider and Persist Security Info are dropped, and the remaining items are put into the
  // definition's own order, whatever their order in the source text.
  EXPECT_EQ(TConexaoPadrao::ConverteStrConexao(
                "Provider=SQLOLEDB.1;Password=abc;Persist Security Info=True;User ID=sa;"
                "Initial Catalog=BancoPalvoMatriz;Data Source=SERVIDOR\\PALVO;"),
            "Database=BancoPalvoMatriz;User_Name=sa;Password=abc;Server=SERVIDOR\\PALVO;"
            "DriverID=MSSQL;MARS=Yes");
  // The last item without ";" reads as empty; a missing key too.
  EXPECT_EQ(
      TConexaoPadrao::ConverteStrConexao("Initial Catalog=B;User ID=u;Password=p;Data Source=S"),
      "Database=B;User_Name=u;Password=p;Server=;DriverID=MSSQL;MARS=Yes");
  EXPECT_EQ(TConexaoPadrao::ConverteStrConexao("Initial Catalog=B;"),
            "Database=B;User_Name=;Password=;Server=;DriverID=MSSQL;MARS=Yes");
  // Empty text gives an empty result, not a definition with four empty items.
  EXPECT_EQ(TConexaoPadrao::ConverteStrConexao(""), "");
}

TEST(NamedParams, BecomeMarkersOutsideLiteralsIdentifiersAndComments) {
  // The doubled quote in the last literal must not end it, or :z would become a marker. The double
  // colon in x::y is left whole as well.
  PositionalSql p = ConverteParametros(
      "select ':a', [x:y], \"q:r\" from t -- :c\n where a = :p1 and b = :P1 /* :d */ and "
      "c = :p_2 and d = x::y and e = 'it''s :z'");
  EXPECT_EQ(p.text,
            "select ':a', [x:y], \"q:r\" from t -- :c\n where a = ? and b = ? /* :d */ and "
            "c = ? and d = x::y and e = 'it''s :z'");
  // There is one name per marker, in marker order and with its spelling kept, so p1 and P1 remain
  // two entries.
  EXPECT_EQ(p.names, (std::vector<std::string>{"p1", "P1", "p_2"}));
  const Params params = {IntParam("P1", 1), TextParam("p_2", "x")};
  // Two parameters fill three markers: P1 serves both p1 and P1 because the lookup ignores case,
  // giving 1, 1 and x.
  auto values = OrdenaParametros(p, params);
  ASSERT_EQ(values.size(), 3u);
  EXPECT_EQ(std::get<int64_t>(*values[0]), 1);
  EXPECT_EQ(std::get<int64_t>(*values[1]), 1);
  // Without p_2 the third marker has no value, and that is an error rather than a null.
  const Params missing = {IntParam("p1", 1)};
  EXPECT_THROW(OrdenaParametros(p, missing), DatabaseError);
}

}  // namespace
