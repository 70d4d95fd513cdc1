// The SQL Server path through the real FreeTDS driver, against the TDS server of the suite:
// login and session set-up, the idle-session cache, the JSON table forms of every column type
// the ERP's tables use, bound parameters as the server receives them, time-outs and lost
// connections.
#include <boost/json.hpp>

#include "database/conexao_banco.h"
#include "database/json_table.h"
#include "database/odbc_connection.h"
#include "support/tds_fixture.h"
#include "util/datetime.h"
#include "util/json_reply.h"

using namespace velmora::util;
using namespace velmora::core;
using namespace velmora::logging;
using namespace velmora::database;
using namespace velmora::demo;

namespace {

using A = TdsServer::Answer;
using K = TdsServer::Kind;

class TdsBackendTest : public TdsTest {};

TEST_F(TdsBackendTest, TypesAreWrittenInTheJsonTableForms) {
  const std::string longo(5000, 'x');
  const std::string longoN = [] {
    std::string s;
    for (int i = 0; i < 1200; ++i) s += "ação";
    return s;
  }();
  struct Case {
    const char* type;
    std::string value;  // as SQL Server holds it
    std::string json;   // the member's text in the JSON table result
  };
  const std::vector<Case> cases = {
      {"int", "42", "42"},
      {"int", "-2147483648", "-2147483648"},
      {"smallint", "-7", "-7"},
      {"tinyint", "255", "255"},
      {"bigint", "9007199254740993", "9007199254740993"},
      {"bit", "1", "True"},
      {"bit", "0", "False"},
      {"decimal(18,4)", "12.5000", "12.5"},
      {"decimal(18,4)", "0.0000", "0"},
      {"decimal(18,2)", "-1234567.89", "-1234567.89"},
      {"numeric(10,3)", "3.000", "3"},
      {"numeric(38,10)", "1234567890.1234567890", "1234567890.12346"},
      {"money", "1234.5000", "1234.5"},
      {"money", "-0.0001", "-0.0001"},
      {"smallmoney", "19.9900", "19.99"},
      {"float", "0.000001", "1E-6"},
      {"float", "1E20", "1E20"},
      {"float", "0.1", "0.1"},
      {"real", "2.5", "2,5"},
      {"char(6)", "ab", "ab"},
      {"varchar(40)", "Ação d'água", "Ação d'água"},
      {"varchar(40)", "", ""},
      {"nchar(4)", "Ñ", "Ñ"},
      {"nvarchar(40)", "Conceição 😀", "Conceição 😀"},
      {"nvarchar(40)", "a\\b\tc\nd\xE2\x80\x9Cq\xE2\x80\x9D", "a\\\\b\\tc\\nd\"q\""},
      {"varchar(max)", longo, longo},
      {"nvarchar(max)", longoN, longoN},
      {"datetime", "2024-03-05 08:15:30.123", "05/03/2024 08:15:30"},
      {"datetime", "2024-03-05 00:00:00.000", "05/03/2024"},
      {"smalldatetime", "2024-03-05 08:15:00", "05/03/2024 08:15:00"},
      {"date", "2024-03-05", "05/03/2024"},
      {"time(7)", "08:15:30.1234567", "08:15:30"},
      {"time(0)", "23:59:59", "23:59:59"},
      {"datetime2(7)", "2024-03-05 08:15:30.1234567", "05/03/2024 08:15:30"},
      {"datetime2(3)", "2024-12-31 00:00:00.000", "31/12/2024"},
      {"uniqueidentifier", "6F9619FF-8B86-D011-B42D-00C04FC964FF",
       "6F9619FF-8B86-D011-B42D-00C04FC964FF"},
  };
  std::vector<TdsServer::Column> columns;
  TdsServer::Row valores, nulos;
  for (size_t i = 0; i < cases.size(); ++i) {
    columns.push_back({"c" + std::to_string(i), cases[i].type});
    valores.push_back(cases[i].value);
    nulos.push_back(std::nullopt);
  }
  sql_.on("FROM TIPOS", A::Rows(columns, {valores, nulos}));

  // TDS 7.3 (SQL Server 2008) carries the same types as 7.4.
  for (const char* tds : {"7.4", "7.3"}) {
    SCOPED_TRACE(std::string("TDS ") + tds);
    DatabaseSettings settings = ConfiguracaoBanco();
    settings.tdsVersion = tds;
    DefineConfiguracaoBanco(settings);
    ConnectionCache::Current().Clear();
    ConexaoBanco c;
    c.Open(Definicao());
    boost::json::array rows = MontaJSONArray(c, "SELECT * FROM TIPOS", true);
    // The reply text written straight from the rows says the same.
    EXPECT_EQ(TextoJSONTable(c, "SELECT * FROM TIPOS", true), EscreveRespostaJSON(rows));
    ASSERT_EQ(rows.size(), 2u);
    if (std::string(tds) == "7.4")
      std::printf("%-18s | %-40s | %s\n", "SQL Server type", "value", "JSON text");
    for (size_t i = 0; i < cases.size(); ++i) {
      const std::string name = "c" + std::to_string(i);
      const boost::json::value* v = rows[0].as_object().if_contains(name);
      ASSERT_TRUE(v && v->is_string()) << cases[i].type;
      const std::string got(v->get_string());
      EXPECT_EQ(got, cases[i].json) << cases[i].type << " " << cases[i].value.substr(0, 40);
      auto cut = [](const std::string& s) {
        return s.size() > 40 ? s.substr(0, 12) + "…(" + std::to_string(s.size()) + " bytes)" : s;
      };
      if (std::string(tds) == "7.4")
        std::printf("%-18s | %-40s | %s\n", cases[i].type, cut(cases[i].value).c_str(),
                    cut(got).c_str());
      EXPECT_TRUE(rows[1].as_object().at(name).is_null()) << cases[i].type;
    }
    // Without nulls the all-null row is an empty object.
    EXPECT_EQ(boost::json::serialize(MontaJSONArray(c, "SELECT * FROM TIPOS", false).at(1)), "{}");
    c.Close();
  }
  EXPECT_EQ(Logins(), 2u);
}

}  // namespace

namespace {

TEST_F(TdsBackendTest, LoginSetsTheSessionUpOnceAndTheCacheReusesIt) {
  ASSERT_TRUE(modulo_.ConectaBancoMatriz());
  EXPECT_TRUE(log_.Has("Conectado ao banco: BancoPalvoMatriz"));
  auto reqs = sql_.requests();
  ASSERT_GE(reqs.size(), 2u);
  EXPECT_EQ(reqs[0].kind, K::Login);
  EXPECT_EQ(reqs[0].text, "VelmoraAdm");
  EXPECT_EQ(reqs[0].database, "BancoPalvoMatriz");
  ASSERT_EQ(sql_.statements().size(), 1u);
  EXPECT_EQ(sql_.statements()[0].text, "SET DATEFORMAT dmy");

  // A connection closed hands its session to the cache; the next open of the definition takes
  // it back without logging in again, set up anew for its next user.
  modulo_.FechaConexoes();
  ConexaoBanco c;
  c.Open(Definicao());
  sql_.on("^select 1$", A::Rows({{"x", "int"}}, {{"1"}}));
  EXPECT_EQ(boost::json::serialize(MontaJSONArray(c, "select 1", true)), R"([{"x":"1"}])");
  EXPECT_EQ(Logins(), 1u);
  EXPECT_EQ(ConnectionCache::Current().ReuseCount(), 1u);
  auto texts = sql_.statements();
  ASSERT_EQ(texts.size(), 3u);
  EXPECT_EQ(texts[1].text, "SET DATEFORMAT dmy");
  EXPECT_EQ(texts[2].text, "select 1");
  EXPECT_EQ(texts[2].dateFormat, "dmy");  // sent as a batch of its own, so it stays set
  for (const auto& r : sql_.requests()) EXPECT_EQ(r.session, 1);
  // Nothing but the session's own statements: no transaction was opened on the way.
  EXPECT_EQ(sql_.count(K::Begin), 0u);
}

TEST_F(TdsBackendTest, ARefusedLoginReachesTheLogAndTheCaller) {
  instalacao_.login = {"VelmoraAdm", "errada"};
  EXPECT_FALSE(modulo_.ConectaBancoMatriz());
  const auto lines = log_.WithPrefix("Erro ao conectar no banco BancoPalvoMatriz: ");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0],
            "Erro ao conectar no banco BancoPalvoMatriz: [FreeTDS][SQL Server]Login failed for "
            "user 'VelmoraAdm'.");
  for (const auto& l : log_.Lines()) EXPECT_EQ(l.find("errada"), std::string::npos) << l;

  // A temporary connection of a request: the caller hears the refusal as a failed connect.
  const ConexTempHandle h = modulo_.CreateConexao("");
  EXPECT_FALSE(modulo_.ConectaBanco_ConexTemp("M", h));
  modulo_.FreeConexao(h, "");

  ConexaoBanco c;
  try {
    c.Open(Definicao(kMatriz, "errada"));
    ADD_FAILURE() << "the login was accepted";
  } catch (const DatabaseError& e) {
    EXPECT_NE(std::string(e.what()).find("Login failed for user 'VelmoraAdm'."), std::string::npos)
        << e.what();
  }
  EXPECT_TRUE(sql_.statements().empty());
}

TEST_F(TdsBackendTest, ParametersReachTheServerTyped) {
  ConexaoBanco c;
  c.Open(Definicao());
  sql_.clearRequests();
  const std::string longo(4500, 'z');
  c.ExecuteBatch(
      "UPDATE PRODUTO SET DESCRICAO = :d, OBS = :o, QTDE = :q, PRECO = :p, ATIVO = :a, "
      "DATA = :dt, NADA = :n WHERE COD_PROD = :c OR COD_PROD = :c",
      {TextParam("d", "Açúcar 'cristal'"), TextParam("o", longo), IntParam("q", 12),
       FloatParam("p", 1234.5), BoolParam("a", true),
       DateTimeParam("dt", EncodeDate(2024, 3, 5) + (8 * 3600 + 15 * 60 + 30) / 86400.0),
       NullParam("n"), IntParam("c", 7)});
  auto st = sql_.statements();
  ASSERT_EQ(st.size(), 1u);
  std::printf("%s\n", TdsServer::Describe(st[0]).c_str());
  EXPECT_EQ(st[0].kind, K::Rpc);
  EXPECT_EQ(st[0].procedure, "sp_executesql");
  EXPECT_EQ(st[0].text,
            "UPDATE PRODUTO SET DESCRICAO = @P1, OBS = @P2, QTDE = @P3, PRECO = @P4, ATIVO = @P5, "
            "DATA = @P6, NADA = @P7 WHERE COD_PROD = @P8 OR COD_PROD = @P9");
  struct Expected {
    const char* type;
    TdsServer::Value value;
  };
  const std::vector<Expected> expected = {
      {"nvarchar(4000)", "Açúcar 'cristal'"},
      {"nvarchar(max)", longo},
      {"bigint", "12"},
      {"float", "1234.5"},
      {"bit", "1"},
      {"datetime2(7)", "2024-03-05 08:15:30.0000000"},
      {"nvarchar(1)", std::nullopt},
      {"bigint", "7"},
      {"bigint", "7"},
  };
  ASSERT_EQ(st[0].params.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(st[0].params[i].type, expected[i].type) << i;
    EXPECT_EQ(st[0].params[i].value, expected[i].value) << i;
  }
}

}  // namespace

namespace {

// A statement the server holds beyond the query time-out (1 s here), and a result the
// connection is lost in the middle of: the caller gets the error, the server sees the driver's
// cancel, and the session is never handed out again, neither by the cache nor by the key's
// slot; the next request logs in anew.
TEST_F(TdsBackendTest, AFailedCommandKeepsTheServersStateAndNumberUnderItsPrefix) {
  sql_.on("^UPDATE PRODUTO", A::Fail("Transaction was deadlocked", 1205, 13));
  ASSERT_TRUE(modulo_.ConectaBancoMatriz());
  try {
    modulo_.ExecutaComandoSQL("UPDATE PRODUTO SET DESCRICAO = 'X' WHERE COD_PROD = 1");
    ADD_FAILURE() << "the failure was not raised";
  } catch (const DatabaseError& e) {
    std::printf("command answered: %s [%s %ld]\n", e.what(), e.SqlState().c_str(), e.NativeError());
    EXPECT_EQ(std::string(e.what()).rfind("Erro ao executar comando! ", 0), 0u) << e.what();
    EXPECT_NE(std::string(e.what()).find("Transaction was deadlocked"), std::string::npos);
    EXPECT_EQ(e.NativeError(), 1205);
    EXPECT_FALSE(e.SqlState().empty());
  }
  // Raised, not logged: the caller that handles it writes the line.
  EXPECT_TRUE(log_.WithPrefix("Erro ao executar comando! ").empty());
}

TEST_F(TdsBackendTest, ATimedOutStatementIsCancelledAndItsSessionDiscarded) {
  sql_.on("WAITFOR", A::Count(0).after(std::chrono::seconds(8)));
  sql_.on("^select 1$", A::Rows({{"x", "int"}}, {{"1"}}));
  const std::string key = "10.0.0.9/M";
  ConexTempHandle h = modulo_.CreateConexao(key);
  ASSERT_TRUE(modulo_.ConectaBanco_ConexTemp("M", h));
  auto c = modulo_.ConexaoTemp(h);
  const auto start = std::chrono::steady_clock::now();
  try {
    c->ExecuteBatch("WAITFOR DELAY '00:00:08'");
    ADD_FAILURE() << "the statement outlived its time-out";
  } catch (const DatabaseError& e) {
    std::printf("time-out answered: %s [%s]\n", e.what(), e.SqlState().c_str());
    EXPECT_EQ(e.SqlState(), "HYT00");
  }
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(6));
  EXPECT_EQ(sql_.count(K::Attention), 1u);
  modulo_.FreeConexao(h, key);

  // The key's next request: its slot does not hand the cancelled session out again.
  h = modulo_.CreateConexao(key);
  ASSERT_TRUE(modulo_.ConectaBanco_ConexTemp("M", h));
  EXPECT_EQ(boost::json::serialize(
                modulo_.GerarJSONTable("select 1", true, modulo_.ConexaoTemp(h).get())),
            R"([{"x":"1"}])");
  EXPECT_EQ(Logins(), 2u);
  EXPECT_EQ(sql_.matching("^select 1$").at(0).session, 2);
  EXPECT_EQ(ConnectionCache::Current().ReuseCount(), 0u);  // nor did the cache hand it out
  modulo_.FreeConexao(h, "");
  EXPECT_TRUE(sql_.waitClosed(1));
  std::printf("%s", sql_.transcript().c_str());
}

TEST_F(TdsBackendTest, AConnectionLostMidResultIsDiscardedAndTheNextRequestReconnects) {
  std::vector<TdsServer::Row> rows;
  for (int i = 0; i < 400; ++i)
    rows.push_back({std::to_string(i), "Produto de nome bem comprido número " + std::to_string(i)});
  sql_.on("FROM ITENS", A::Rows({{"COD", "int"}, {"NOME", "varchar(80)"}}, {{"1", "um"}}));
  // A request without a key (its session goes back to the cache) and one with a key (its slot
  // keeps the connection for the key's next request).
  int logins = 1;
  for (const std::string key : {"", "10.0.0.9/M"}) {
    SCOPED_TRACE("key \"" + key + "\"");
    sql_.once("FROM ITENS", A::Rows({{"COD", "int"}, {"NOME", "varchar(80)"}}, rows).dropMidway());
    const ConexTempHandle h = modulo_.CreateConexao(key);
    ASSERT_TRUE(modulo_.ConectaBanco_ConexTemp("M", h));
    try {
      modulo_.GerarJSONTable("SELECT * FROM ITENS", true, modulo_.ConexaoTemp(h).get());
      ADD_FAILURE() << "a lost connection gave a result";
    } catch (const std::exception& e) {
      std::printf("lost connection answered: %s\n", e.what());
      EXPECT_EQ(std::string(e.what()).rfind("Erro ao montar JSONArray: ", 0), 0u) << e.what();
    }
    modulo_.FreeConexao(h, key);
    EXPECT_EQ(ConnectionCache::Current().IdleCount(), 0u);

    const ConexTempHandle h2 = modulo_.CreateConexao(key);
    ASSERT_TRUE(modulo_.ConectaBanco_ConexTemp("M", h2));
    EXPECT_EQ(boost::json::serialize(modulo_.GerarJSONTable("SELECT * FROM ITENS", true,
                                                            modulo_.ConexaoTemp(h2).get())),
              R"([{"COD":"1","NOME":"um"}])");
    EXPECT_EQ(Logins(), static_cast<size_t>(++logins));
    modulo_.FreeConexao(h2, "");
  }
  std::printf("%s", sql_.transcript().c_str());
}

}  // namespace

namespace {

// The server offers no MARS (the definition asks for it): a second statement while a result is
// still open on the session is refused by the driver, so a flow that reads and writes on one
// session at once fails here as it would on a server without MARS.
TEST_F(TdsBackendTest, WithoutMarsASecondStatementWhileAResultIsOpenIsRefused) {
  sql_.on("FROM ITENS", A::Rows({{"COD", "int"}}, {{"1"}, {"2"}, {"3"}}));
  ConexaoBanco c;
  c.Open(Definicao());
  auto q = c.OpenQuery("SELECT COD FROM ITENS");
  ASSERT_TRUE(q->Next());
  try {
    c.ExecuteBatch("UPDATE ITENS SET COD = 1");
    ADD_FAILURE() << "a second statement ran while a result was open";
  } catch (const DatabaseError& e) {
    std::printf("second statement answered: %s [%s]\n", e.what(), e.SqlState().c_str());
    EXPECT_TRUE(e.SqlState() == "24000" || std::string(e.what()).find("busy") != std::string::npos)
        << e.what();
  }
  q.reset();
  c.ExecuteBatch("UPDATE ITENS SET COD = 1");  // once the result is closed it runs
  EXPECT_EQ(sql_.matching("^UPDATE ITENS").size(), 1u);
}

}  // namespace
