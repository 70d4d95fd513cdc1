// The two backends behind the Connection interface, run on the same cases: SQLite natively, the
// ODBC backend through the SQLite ODBC driver, and SQL Server when VELMORA_TEST_MSSQL is set.
#include <boost/json.hpp>

#include "core/clock.h"
#include "database/conexao_banco.h"
#include "database/conexao_padrao.h"
#include "database/json_table.h"
#include "database/odbc_connection.h"
#include "database/sqlite_connection.h"
#include "database_test.h"
#include "support/platform_skips.h"
#include "util/json_reply.h"

using namespace velmora::util;
using namespace velmora::core;
using namespace velmora::logging;
using namespace velmora::database;
using namespace velmora::demo;

namespace {

// Opens one connection per test on the backend given as the parameter. The test bodies use it only
// through the Connection interface and ask for the dialect where the SQL must differ. Both SQLite
// variants open teste.db through ConexaoBanco; SQL Server goes straight to OdbcConnection with its
// own connection string.
class BackendTest : public DatabaseTest, public ::testing::WithParamInterface<Backend> {
 protected:
  void SetUp() override {
    if (GetParam() == Backend::OdbcSQLite) VELMORA_SKIP_ON_WINDOWS(kOdbcSqliteUnderWine);
    DatabaseTest::SetUp();
    SKIP_WITHOUT_MSSQL(GetParam());
    if (GetParam() == Backend::MSSQL) {
      auto odbc = std::make_unique<OdbcConnection>();
      odbc->OpenConnectionString(ServidorTeste());
      conn_ = std::move(odbc);
      return;
    }
    {
      // Makes the file first, since opening through ConexaoBanco does not create a missing
      // database. The block ends this session before the tested one opens.
      SqliteConnection create;
      std::filesystem::create_directories(Pasta());
      create.OpenFile(Pasta() + "teste.db", true);
    }
    conn_ = std::make_unique<ConexaoBanco>();
    conn_->Open("Database=teste;User_Name=;Password=;Server=" +
                InstanciaSQLite(GetParam(), Pasta()) + ";DriverID=MSSQL;MARS=Yes");
  }

  bool TSql() const { return conn_->Dialect() == SqlDialect::TSql; }
  // A scratch table name: a temporary table on SQL Server.
  std::string Tabela(const std::string& name) const { return TSql() ? "#" + name : name; }

  // Both writers of the JSON table result; they must agree byte for byte.
  boost::json::array Json(const std::string& sql, bool nulo, const Params& params = {}) {
    // Runs the query twice, once per writer, so the SQL must give the same rows in the same order
    // both times. A mismatch is reported but does not stop the test, and the caller still gets the
    // array.
    boost::json::array dom = MontaJSONArray(*conn_, sql, nulo, params);
    std::string text = TextoJSONTable(*conn_, sql, nulo, params);
    EXPECT_EQ(text, EscreveRespostaJSON(dom));
    return dom;
  }

  std::unique_ptr<Connection> conn_;
};

TEST_P(BackendTest, ReportsItsDialect) {
  // The dialect follows the database, not the driver: SQLite reached through ODBC still reports
  // SQLite.
  EXPECT_EQ(conn_->Dialect(), GetParam() == Backend::MSSQL ? SqlDialect::TSql : SqlDialect::SQLite);
  EXPECT_TRUE(conn_->IsOpen());
}

TEST_P(BackendTest, ColumnKindsDriveTheJsonTableResult) {
  const std::string t = Tabela("tipos");
  // The tables differ only in TIME(0): a plain TIME on SQL Server carries seven decimal places of
  // a second, which the expected 08:15:30 does not have.
  if (TSql()) {
    conn_->ExecuteBatch("CREATE TABLE " + t +
                        " (i INT, g BIGINT, d DECIMAL(18,4), f FLOAT, m MONEY, dt DATETIME, "
                        "dm DATETIME, da DATE, ti TIME(0), b BIT, c CHAR(6), v VARCHAR(40), "
                        "n NVARCHAR(40), z VARCHAR(10))");
  } else {
    conn_->ExecuteBatch("CREATE TABLE " + t +
                        " (i INT, g BIGINT, d DECIMAL(18,4), f FLOAT, m MONEY, dt DATETIME, "
                        "dm DATETIME, da DATE, ti TIME, b BIT, c CHAR(6), v VARCHAR(40), "
                        "n NVARCHAR(40), z VARCHAR(10))");
  }
  // 9007199254740993 is 2^53 + 1, which a double cannot hold, so a detour through floating point
  // would change the last digit. The second datetime is at midnight and is expected without its
  // time part.
  conn_->ExecuteBatch("INSERT INTO " + t +
                          " VALUES (42, 9007199254740993, 12.5000, 0.000001, 1234.5, "
                          "'2024-03-05 08:15:30', '2024-03-05 00:00:00', '2024-03-05', '08:15:30', "
                          "1, 'ab', :v, :n, NULL)",
                      {TextParam("v", "ação"), TextParam("n", "Conceição")});
  // The blanks after xyz are written out because SQLite does not pad CHAR columns; without them
  // the trimming would go untested there. The columns not named stay NULL.
  conn_->ExecuteBatch("INSERT INTO " + t + " (i, d, b, c) VALUES (-7, 0.25, 0, 'xyz   ')");

  boost::json::array rows = Json("SELECT * FROM " + t + " ORDER BY i DESC", true);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(boost::json::serialize(rows[0]),
            R"({"i":"42","g":"9007199254740993","d":"12.5","f":"1E-6","m":"1234.5",)"
            R"("dt":"05/03/2024 08:15:30","dm":"05/03/2024","da":"05/03/2024","ti":"08:15:30",)"
            R"("b":"True","c":"ab","v":"ação","n":"Conceição","z":null})");
  EXPECT_EQ(rows[1].at("i"), "-7");
  EXPECT_EQ(rows[1].at("d"), "0.25");
  EXPECT_EQ(rows[1].at("b"), "False");
  EXPECT_EQ(rows[1].at("c"), "xyz");  // fixed-length text without its trailing blanks
}

TEST_P(BackendTest, NullsAreWrittenOrLeftOut) {
  const std::string sql = TSql() ? "SELECT CAST(NULL AS INT) AS x" : "SELECT NULL AS x";
  EXPECT_EQ(boost::json::serialize(Json(sql, true)), R"([{"x":null}])");
  EXPECT_EQ(boost::json::serialize(Json(sql, false)), "[{}]");

  const std::string mixed = TSql() ? "SELECT 1 AS a, CAST(NULL AS VARCHAR(5)) AS b, 'x' AS c"
                                   : "SELECT 1 AS a, NULL AS b, 'x' AS c";
  EXPECT_EQ(boost::json::serialize(Json(mixed, false)), R"([{"a":"1","c":"x"}])");
  EXPECT_EQ(boost::json::serialize(Json(mixed, true)), R"([{"a":"1","b":null,"c":"x"}])");
}

TEST_P(BackendTest, TextsArePreEscapedAndReadBackByAJsonParser) {
  const std::string t = Tabela("textos");
  conn_->ExecuteBatch("CREATE TABLE " + t + " (id INT, v NVARCHAR(200))");
  // The literal is split before f because a hex escape takes every hex digit that follows, and
  // \x99f would be read as one. The bytes spell the four typographic quotes U+2019, U+2018, U+201C
  // and U+201D.
  const std::string stored =
      "a\\b\tc\rd\ne\xE2\x80\x99"
      "f\xE2\x80\x98g\xE2\x80\x9Ch\xE2\x80\x9Di\"j\x01k";
  conn_->ExecuteBatch("INSERT INTO " + t + " (id, v) VALUES (1, :v)", {TextParam("v", stored)});

  boost::json::array rows = Json("SELECT v FROM " + t, true);
  ASSERT_EQ(rows.size(), 1u);
  // The member holds the pre-escaped text: backslash doubled, TAB/CR/LF as escapes, typographic
  // quotes made plain.
  EXPECT_EQ(rows[0].at("v"), "a\\\\b\\tc\\rd\\ne'f'g\"h\"i\"j\x01k");
  // The reply text hands the client's parser the stored text again (quotes made plain).
  const std::string reply = TextoJSONTable(*conn_, "SELECT v FROM " + t, true);
  EXPECT_EQ(reply, R"([{"v":"a\\b\tc\rd\ne'f'g\"h\"i\"j\u0001k"}])");
  EXPECT_EQ(boost::json::parse(reply).at(0).at("v"), "a\\b\tc\rd\ne'f'g\"h\"i\"j\x01k");
}

TEST_P(BackendTest, AccentedTextsKeepTheirCharactersBothWays) {
  const std::string t = Tabela("nomes");
  conn_->ExecuteBatch("CREATE TABLE " + t + " (id INT, nome NVARCHAR(100))");
  const std::string literal = "Conceição Açaí Ñandú ü €";
  // Without the N prefix SQL Server would pass the literal through the code page of the database
  // and could lose characters outside it.
  conn_->ExecuteBatch("INSERT INTO " + t + " VALUES (1, " + (TSql() ? "N'" : "'") + literal + "')");
  conn_->ExecuteBatch("INSERT INTO " + t + " VALUES (2, :nome)", {TextParam("nome", "São João 😀")});

  // Looks up the row written as a literal by a bound parameter of the same text, so both routes
  // must carry the same characters; the second Next shows that the other row does not match.
  auto q = conn_->OpenQuery("SELECT nome FROM " + t + " WHERE nome = :nome",
                            {TextParam("nome", literal)});
  ASSERT_TRUE(q->Next());
  EXPECT_EQ(q->DisplayText(0), literal);
  EXPECT_FALSE(q->Next());
  q.reset();
  EXPECT_EQ(boost::json::serialize(Json("SELECT nome FROM " + t + " ORDER BY id", true)),
            R"([{"nome":"Conceição Açaí Ñandú ü €"},{"nome":"São João 😀"}])");
}

TEST_P(BackendTest, TypedParametersAreBoundByName) {
  const std::string t = Tabela("params");
  conn_->ExecuteBatch("CREATE TABLE " + t +
                      " (i INT, f FLOAT, dt DATETIME, b BIT, s VARCHAR(20), n VARCHAR(20))");
  TDateTime when = 0;
  ASSERT_TRUE(TryEncodeDateTime({2024, 7, 1, 13, 45, 10, 0}, when));
  conn_->ExecuteBatch("INSERT INTO " + t + " VALUES (:I, :f, :dt, :b, :s, :n)",
                      {IntParam("i", 7), FloatParam("F", 1.5), DateTimeParam("dt", when),
                       BoolParam("b", true), TextParam("s", "it's"), NullParam("n")});
  // One name used twice; a colon inside a literal is not a parameter.
  boost::json::array rows =
      Json("SELECT i, f, dt, b, s, n, ':nao' AS lit FROM " + t + " WHERE i = :x OR i = :x + 1",
           true, {IntParam("x", 7)});
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(
      boost::json::serialize(rows[0]),
      R"({"i":"7","f":"1.5","dt":"01/07/2024 13:45:10","b":"True","s":"it's","n":null,"lit":":nao"})");

  // A name without a value raises an error; bound as NULL it would quietly match no row.
  EXPECT_THROW(conn_->OpenQuery("SELECT i FROM " + t + " WHERE i = :faltando"), DatabaseError);
}

TEST_P(BackendTest, TransactionsCommitAndRollBack) {
  const std::string t = Tabela("tx");
  conn_->ExecuteBatch("CREATE TABLE " + t + " (a INT)");
  // Counts on the same connection, which also sees its own uncommitted rows. EXPECT is used
  // because the fatal ASSERT returns without a value and cannot stand in a lambda that returns
  // one.
  auto count = [&] {
    auto q = conn_->OpenQuery("SELECT COUNT(*) FROM " + t);
    EXPECT_TRUE(q->Next());
    return q->AsInt64(0);
  };
  EXPECT_FALSE(conn_->InTransaction());
  conn_->StartTransaction();
  EXPECT_TRUE(conn_->InTransaction());
  conn_->ExecuteBatch("INSERT INTO " + t + " VALUES (1)");
  conn_->Rollback();
  EXPECT_FALSE(conn_->InTransaction());
  EXPECT_EQ(count(), 0);

  conn_->StartTransaction();
  conn_->ExecuteBatch("INSERT INTO " + t + " VALUES (2)");
  conn_->ExecuteBatch("INSERT INTO " + t + " VALUES (3)");
  conn_->Commit();
  EXPECT_EQ(count(), 2);

  // A session with an open transaction is reset to a clean state before anyone else gets it.
  conn_->StartTransaction();
  conn_->ExecuteBatch("INSERT INTO " + t + " VALUES (4)");
  // The reset must undo row 4 and leave 2 and 3. On SQL Server the scratch table lives only as
  // long as its session, so the count after it also shows that the session was kept.
  EXPECT_TRUE(conn_->ResetState());
  EXPECT_FALSE(conn_->InTransaction());
  EXPECT_EQ(count(), 2);
}

TEST_P(BackendTest, BatchesRunEveryStatementAndStopAtTheFirstError) {
  const std::string t = Tabela("lote");
  // Line breaks, semicolons and a comment line separate the statements as in a script. The update
  // runs last and sees both rows: 1 stays and 2 becomes 20.
  conn_->ExecuteBatch("CREATE TABLE " + t +
                      " (a INT);\r\n"
                      "INSERT INTO " +
                      t +
                      " VALUES (1);\r\n"
                      "-- a comment line between statements\r\n"
                      "INSERT INTO " +
                      t +
                      " VALUES (2);\r\n"
                      "UPDATE " +
                      t + " SET a = a * 10 WHERE a = 2;");
  EXPECT_EQ(boost::json::serialize(Json("SELECT a FROM " + t + " ORDER BY a", true)),
            R"([{"a":"1"},{"a":"20"}])");

  try {
    conn_->ExecuteBatch("INSERT INTO " + t +
                        " VALUES (3);\r\nINSERT INTO tabela_que_nao_existe "
                        "VALUES (4);\r\nINSERT INTO " +
                        t + " VALUES (5);");
    FAIL() << "the batch should fail";
  } catch (const DatabaseError& e) {
    EXPECT_NE(std::string(e.what()).find("tabela_que_nao_existe"), std::string::npos) << e.what();
  }
  auto q = conn_->OpenQuery("SELECT COUNT(*) FROM " + t + " WHERE a = 3");
  ASSERT_TRUE(q->Next());
  EXPECT_EQ(q->AsInt64(0), 1);  // statements before the failing one stay done

  // A batch is the text of its view only: what follows the view in memory is not run.
  const std::string texto =
      "INSERT INTO " + t + " VALUES (6);\r\nINSERT INTO " + t + " VALUES (7);DELETE FROM " + t;
  conn_->ExecuteBatch(std::string_view(texto).substr(0, texto.find("DELETE")));
  // Three rows, 1, 6 and 7, are left; had the DELETE past the view run, the count would be 0.
  auto n = conn_->OpenQuery("SELECT COUNT(*) FROM " + t + " WHERE a IN (1, 6, 7)");
  ASSERT_TRUE(n->Next());
  EXPECT_EQ(n->AsInt64(0), 3);
}

TEST_P(BackendTest, FailuresCarryTheServersMessageWithThePrefix) {
  try {
    MontaJSONArray(*conn_, "SELECT * FROM nao_existe", true);
    FAIL();
  } catch (const std::runtime_error& e) {
    const std::string msg = e.what();
    EXPECT_EQ(msg.rfind("Erro ao montar JSONArray: ", 0), 0u) << msg;
    EXPECT_NE(msg.find("nao_existe"), std::string::npos) << msg;
  }
  EXPECT_THROW(TextoJSONTable(*conn_, "SELEC 1", true), std::runtime_error);
}

TEST_P(BackendTest, RepeatedColumnNamesGetASuffixAndEmptyResultsAnEmptyArray) {
  // Names are compared without regard to letter case, yet each column keeps its own: A becomes A_1
  // and the third column a_2.
  EXPECT_EQ(boost::json::serialize(Json("SELECT 1 AS a, 2 AS A, 3 AS a", true)),
            R"([{"a":"1","A_1":"2","a_2":"3"}])");
  const std::string none = TSql() ? "SELECT 1 AS a WHERE 1 = 0" : "SELECT 1 AS a WHERE 0";
  EXPECT_EQ(boost::json::serialize(Json(none, true)), "[]");
}

// A result far larger than the writer's steps of growth, with texts to escape, a text larger
// than a step, nulls and every short kind, written after what a buffer already holds: the text
// writer still agrees with the array writer byte for byte.
TEST_P(BackendTest, LongResultsAgreeWithTheArrayWriterAfterWhatTheBufferHolds) {
  const std::string t = Tabela("longo");
  conn_->ExecuteBatch("CREATE TABLE " + t +
                      " (id INT, preco DECIMAL(18,4), quando DATETIME, ativo BIT, "
                      "nome VARCHAR(300000), sigla CHAR(4))");
  TransactionScope tx(*conn_);
  for (int i = 0; i < 3000; ++i) {
    std::string nome = "Produto " + std::to_string(i);
    if (i % 7 == 0) nome += " \"aspas\" \\ \u2019fim\u2019\t";
    // One name of 300001 characters, with its line feed after the first 200000, so an escape falls
    // deep inside a long text.
    if (i == 1500) nome = std::string(200000, 'x') + "\n" + std::string(100000, 'y');
    // The remainders keep day and minute to one digit, so the text is a valid date: i = 1500 gives
    // 2024-01-07 10:00:00.
    Params params = {IntParam("id", i), FloatParam("preco", i * 1.1),
                     TextParam("quando", "2024-01-0" + std::to_string(i % 9 + 1) + " 10:0" +
                                             std::to_string(i % 10) + ":00"),
                     BoolParam("ativo", i % 2 == 0), TextParam("nome", nome)};
    // Every fifth sigla is null; the others have two characters in a CHAR(4), which a backend may
    // hand back padded.
    params.push_back(i % 5 == 0 ? NullParam("sigla")
                                : TextParam("sigla", "S" + std::to_string(i % 10)));
    conn_->ExecuteBatch(
        "INSERT INTO " + t + " VALUES (:id, :preco, :quando, :ativo, :nome, :sigla)", params);
  }
  tx.Commit();
  const std::string sql = "SELECT * FROM " + t + " ORDER BY id";
  for (bool nulo : {true, false}) {
    SCOPED_TRACE(nulo);
    const boost::json::array rows = Json(sql, nulo);
    ASSERT_EQ(rows.size(), 3000u);
    std::string out = "{\"result\":[";
    out.reserve(1 << 20);
    auto q = conn_->OpenQuery(sql);
    // Must append and leave the opening text alone. It writes the array only, so the expected text
    // has no closing brace for the object.
    EscreveJSONTable(*q, nulo, out);
    EXPECT_EQ(out, "{\"result\":[" + EscreveRespostaJSON(rows));
  }
}

TEST_P(BackendTest, SqlServerSessionsReadDatesDayFirstAlsoAfterAReset) {
  if (!TSql()) GTEST_SKIP() << "the date format is a setting of SQL Server sessions";
  // 13 cannot be a month, so the text converts only when the session reads the day first; under
  // mdy the query fails instead of returning another number.
  auto dia = [this] {
    auto q = conn_->OpenQuery("SELECT DAY(CAST('13/01/2024' AS DATETIME))");
    EXPECT_TRUE(q->Next());
    return q->AsInt64(0);
  };
  EXPECT_EQ(dia(), 13);
  // Some client's SQL changes the format; the reset before the next user restores it.
  conn_->ExecuteBatch("SET DATEFORMAT mdy");
  ASSERT_TRUE(conn_->ResetState());
  EXPECT_EQ(dia(), 13);
}

INSTANTIATE_TEST_SUITE_P(Backends, BackendTest,
                         ::testing::Values(Backend::SQLite, Backend::OdbcSQLite, Backend::MSSQL),
                         BackendName);

// ---- opening ----

TEST_F(DatabaseTest, AMissingDatabaseFileIsAFailedConnectionAndIsNotCreated) {
  std::filesystem::create_directories(Pasta());
  for (const char* scheme : kSqliteSchemes) {
    ConexaoBanco c;
    try {
      c.Open(std::string("Database=naoexiste;User_Name=;Password=;Server=") + scheme + Pasta() +
             ";DriverID=MSSQL;MARS=Yes");
      FAIL() << scheme;
    } catch (const DatabaseError& e) {
      EXPECT_STREQ(e.what(), "Banco de dados \"naoexiste\" não encontrado.");
    }
    EXPECT_FALSE(c.IsOpen());
    // An opening that may create files could leave an empty database here, and a later attempt
    // would then succeed on it.
    EXPECT_FALSE(std::filesystem::exists(Pasta() + "naoexiste.db"));
  }
}

TEST_F(DatabaseTest, DatabaseNamesThatLeaveTheFolderAreRefused) {
  std::filesystem::create_directories(Pasta() + "sub");
  {
    // The files exist at the places that sub/x and ../fora would reach, so the refusal of those
    // names below is not merely a missing file.
    SqliteConnection c;
    c.OpenFile(Pasta() + "sub/x.db", true);
  }
  {
    SqliteConnection c;
    c.OpenFile(folder_.str() + "fora.db", true);
  }
  for (const char* name : {"../fora", "sub/x", "sub\\x", "..", ".oculto", ""}) {
    ConexaoBanco c;
    EXPECT_THROW(c.Open(std::string("Database=") + name + ";User_Name=;Password=;Server=sqlite:" +
                        Pasta() + ";DriverID=MSSQL;MARS=Yes"),
                 DatabaseError)
        << name;
  }
}

TEST_F(DatabaseTest, ARelativeSqliteFolderIsTakenFromTheApplicationFolder) {
  std::filesystem::create_directories(Pasta());
  {
    SqliteConnection c;
    c.OpenFile(Pasta() + "rel.db", true);
  }
  ConexaoBanco c;
  c.Open("Database=rel;User_Name=;Password=;Server=sqlite:dados;DriverID=MSSQL;MARS=Yes");
  EXPECT_TRUE(c.IsOpen());
}

TEST_F(DatabaseTest, SqliteRegistersGetdate) {
  std::filesystem::create_directories(Pasta());
  SqliteConnection c;
  c.OpenFile(Pasta() + "f.db", true);
  // Set after the file is open: getdate() must ask the program's clock when it is called, and a
  // fixed clock makes the expected text exact.
  SetNowProvider([] {
    TDateTime v = 0;
    TryEncodeDateTime({2024, 8, 9, 10, 11, 12, 0}, v);
    return v;
  });
  auto q = c.OpenQuery("SELECT getdate()");
  ASSERT_TRUE(q->Next());
  EXPECT_EQ(q->AsText(0), "2024-08-09 10:11:12");
}

}  // namespace

namespace {

// A locked database or a statement that runs too long ends in a logged failure, never in a
// thread that hangs.
class BoundsTest : public DatabaseTest {
 protected:
  // Leaves b.db on disk with one row; the session used for it ends here, so it holds no lock when
  // a test opens the file.
  void SetUp() override {
    DatabaseTest::SetUp();
    std::filesystem::create_directories(Pasta());
    SqliteConnection c;
    c.OpenFile(Pasta() + "b.db", true);
    c.ExecuteBatch("create table t (a int); insert into t values (1);");
  }
  std::string Def() const {
    return "Database=b;User_Name=;Password=;Server=sqlite:" + Pasta() + ";DriverID=MSSQL;MARS=Yes";
  }
};

TEST_F(BoundsTest, ALockedDatabaseFailsAfterTheBusyTimeOut) {
  DatabaseSettings s;
  s.sqliteBusyTimeoutMs = 100;
  DefineConfiguracaoBanco(s);
  // Both are open at once, so they are two sessions on one file; a single session would not be
  // locked out by itself.
  ConexaoBanco dono, outro;
  dono.Open(Def());
  outro.Open(Def());
  dono.StartTransaction();
  // The update takes SQLite's write lock, and the open transaction holds it until the commit
  // below.
  dono.ExecuteBatch("update t set a = 2");
  TConexaoPadrao m{instalacao_, instalacao_.login};
  try {
    m.ExecutaComandoSQL("update t set a = 3", &outro);
    FAIL();
  } catch (const DatabaseError& e) {
    EXPECT_STREQ(e.what(), "Erro ao executar comando! database is locked");
  }
  // Ends the lock; the same statement on the same session then succeeds, so the time-out did not
  // spoil it.
  dono.Commit();
  EXPECT_NO_THROW(m.ExecutaComandoSQL("update t set a = 3", &outro));
}

TEST_F(BoundsTest, AStatementPastTheQueryTimeOutIsInterrupted) {
  DatabaseSettings s;
  s.queryTimeoutSeconds = 1;
  DefineConfiguracaoBanco(s);
  ConexaoBanco c;
  c.Open(Def());
  TConexaoPadrao m{instalacao_, instalacao_.login};
  try {
    // The recursion has no end condition, so only the one-second limit stops it; "interrupted" is
    // SQLite's own message for that.
    m.GerarJSONTable(
        "with recursive r(n) as (select 1 union all select n + 1 from r) "
        "select count(*) from r",
        true, &c);
    FAIL();
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Erro ao montar JSONArray: interrupted");
  }
  // The session is usable afterwards.
  EXPECT_EQ(m.GerarJSONTableTexto("select a from t", true, &c), R"([{"a":"1"}])");
}

}  // namespace
