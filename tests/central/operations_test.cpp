// The central operations: what each sends (function, members, escapes), what it makes of the
// answer, and the log lines of its failures.
#include <gtest/gtest.h>

#include <future>
#include <mutex>
#include <vector>

#include "central_fixture.h"
#include "core/clock.h"
#include "util/json_values.h"
#include "util/text_escape.h"

using namespace velmora::util;
using namespace velmora::core;
using namespace velmora::logging;
using namespace velmora::database;
using namespace velmora::central;

namespace central_test {
namespace {

class OperationsTest : public CentralTest {
 protected:
  // Members par1..parN of the last request to `function`, and nothing else.
  void ExpectMembers(const std::string& function, const std::vector<std::string>& expected) {
    const FakeCentral::Request r = central_.last(function);
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.path, "/getdadosjson/" + function + "/");
    EXPECT_EQ(r.header("Content-Type"), "application/json");
    EXPECT_FALSE(r.hasHeader("Authorization"));
    const boost::json::value body = r.json();
    ASSERT_TRUE(body.is_object()) << r.body;
    EXPECT_EQ(body.as_object().size(), expected.size()) << r.body;
    std::size_t n = 0;
    for (const auto& member : body.as_object()) {
      ++n;
      EXPECT_EQ(member.key(), "par" + std::to_string(n));  // in order
      ASSERT_TRUE(member.value().is_string()) << r.body;
      if (n <= expected.size()) {
        EXPECT_EQ(member.value().as_string(), expected[n - 1]) << "par" << n;
      }
    }
  }
};

TEST_F(OperationsTest, GravaLogWebSendsTheStampedEscapedLine) {
  struct Case {
    NowProvider clock;
    const char* stamp;  // par3
    const char* line;   // par4
  };
  const Case cases[] = {
      // An apostrophe arrives with two backslashes, and so do %, TAB, CR and LF.
      {&FixedNow, kFixedStamp, R"(05/03/2024 08:15:00 - it\\'s 100\\% done\\tok\\r\\n)"},
      // At exactly midnight both stamps are the date alone; a second later the time is back.
      {[] { return EncodeDate(2024, 3, 5); }, kFixedDay,
       R"(05/03/2024 - it\\'s 100\\% done\\tok\\r\\n)"},
      {[] {
         TDateTime value = 0;
         TryEncodeDateTime(DateTimeParts{2024, 3, 5, 0, 0, 1, 0}, value);
         return value;
       },
       "2024-03-05 00:00:01", R"(05/03/2024 00:00:01 - it\\'s 100\\% done\\tok\\r\\n)"},
  };
  instalacao_.Weblog = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stamp);
    SetNowProvider(c.clock);
    rest_.GravaLogWeb("it's 100% done\tok");
    ExpectMembers("weblog", {"12345678000190", "S01", c.stamp, c.line});
  }
}

TEST_F(OperationsTest, GravaLogWebWithWeblogOffSendsNothing) {
  instalacao_.Weblog = false;
  rest_.GravaLogWeb("nada");
  EXPECT_EQ(central_.count(), 0u);
}

TEST_F(OperationsTest, WebLogCallsDoNotWaitForABusyEngineAndLogNothingOnFailure) {
  instalacao_.Weblog = true;
  central_.answer("held", Reply::Result("x").held());
  auto first = std::async(std::launch::async, [&] { return Call("held"); });
  ASSERT_TRUE(central_.waitHeld(1));
  rest_.GravaLogWeb("perdida");
  rest_.GravaLogWebErro("Erro perdido", 3);
  central_.release();
  first.get();
  EXPECT_EQ(central_.count("weblog"), 0u);
  EXPECT_EQ(central_.count("weblogerro"), 0u);

  // Central down: dropped without a log line.
  rest_.QN_URL_JSON = "http://127.0.0.1:" + std::to_string(FakeCentral::closedPort()) + "/";
  rest_.GravaLogWeb("sem central");
  rest_.GravaLogWebErro("Erro sem central", 1);
  EXPECT_EQ(LogText(), "");
}

TEST_F(OperationsTest, GravaLogWebErroSendsDayStampAndCount) {
  rest_.GravaLogWebErro("Erro ao gravar 'x'", 6);
  ExpectMembers("weblogerro", {kFixedDay, kFixedStamp, "12345678000190", "S01",
                               R"(Erro ao gravar \\'x\\')", "6"});
}

TEST_F(OperationsTest, VerificaLogWebSetsTheSwitchesFromTheAnswer) {
  struct Case {
    const char* name;
    Reply reply;
    bool weblog;
    bool extenso;
  };
  const Case cases[] = {
      {"both on", Reply::Json({{"chk_ativo", "T"}, {"chk_log_ext", "T"}}), true, true},
      {"web log only", Reply::Json({{"chk_ativo", "T"}, {"chk_log_ext", "S"}}), true, false},
      {"rows form", Reply::Rows({boost::json::object{{"chk_ativo", "F"}, {"chk_log_ext", "T"}}}),
       false, true},
      {"lower case t", Reply::Json({{"chk_ativo", "t"}, {"chk_log_ext", "t"}}), false, false},
      {"members missing", Reply::Json({{"outro", "T"}}), false, false},
      {"error answer", Reply::Error("sem cadastro"), false, false},
      {"not JSON", Reply::Text("manutenção"), false, false},
      {"connection closed", Reply::Close(), false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    instalacao_.Weblog = true;
    instalacao_.LogExtenso = true;
    central_.answer("weblogconfig", c.reply);
    rest_.VerificaLogWeb(instalacao_);
    EXPECT_EQ(instalacao_.Weblog.load(), c.weblog);
    EXPECT_EQ(instalacao_.LogExtenso.load(), c.extenso);
    ExpectMembers("weblogconfig", {"12345678000190", "S01"});
  }
  EXPECT_EQ(LogText(), "");  // nothing is logged, whatever the answer
}

// While it waits for the answer, the switches stay as they are and other threads log as they
// say: only the asking thread's own lines stay local.
TEST_F(OperationsTest, VerificaLogWebLeavesOtherThreadsLoggingWhileItWaits) {
  struct Sink : WebLogSink {
    void GravaLogWeb(const std::string& m) override {
      std::lock_guard lock(mutex);
      lines.push_back(m);
    }
    void GravaLogWebErro(const std::string&, int) override {}
    std::mutex mutex;
    std::vector<std::string> lines;
  } sink;
  SetWebLogSink(&sink);
  instalacao_.Weblog = true;
  instalacao_.LogExtenso = true;
  central_.answer("weblogconfig", Reply::Json({{"chk_ativo", "F"}, {"chk_log_ext", "F"}}).held());
  auto asking = std::async(std::launch::async, [&] {
    GravaLog("antes, na linha que pergunta", true);
    rest_.VerificaLogWeb(instalacao_);
  });
  ASSERT_TRUE(central_.waitForRequests(1, "weblogconfig"));
  EXPECT_TRUE(instalacao_.Weblog.load());
  EXPECT_TRUE(instalacao_.LogExtenso.load());
  GravaLog("outra linha durante a espera", true);
  central_.release();
  asking.get();
  SetWebLogSink(nullptr);
  EXPECT_FALSE(instalacao_.Weblog.load());
  EXPECT_FALSE(instalacao_.LogExtenso.load());
  EXPECT_EQ(sink.lines, (std::vector<std::string>{"antes, na linha que pergunta",
                                                  "outra linha durante a espera"}));
  EXPECT_NE(LogText().find("outra linha durante a espera"), std::string::npos);
}

TEST_F(OperationsTest, EnviaLogWebSendsTheDaysLogAndTurnsTheWebLogOff) {
  GravaLog("linha com 'aspas'");
  const std::string day = LogText();
  ASSERT_NE(day, "");

  instalacao_.Weblog = true;
  rest_.EnviaLogWeb(FixedNow(), "", instalacao_);
  // par3 is the date-time asked for; a day at midnight travels as the date alone (below).
  const std::string escaped = EscapaTexto(day);
  ExpectMembers("weblogdia", {"12345678000190", "S01", kFixedStamp, escaped});
  EXPECT_NE(escaped.find(R"(\\'aspas\\')"), std::string::npos);
  EXPECT_FALSE(instalacao_.Weblog.load());

  rest_.EnviaLogWeb(EncodeDate(2024, 3, 5), "99999999000199", instalacao_);
  ExpectMembers("weblogdia", {"99999999000199", "S01", kFixedDay, EscapaTexto(LogText())});
}

TEST_F(OperationsTest, EnviaLogWebForADayWithoutLog) {
  instalacao_.Weblog = true;
  rest_.EnviaLogWeb(EncodeDate(2020, 1, 1), "", instalacao_);
  EXPECT_EQ(central_.count("weblogdia"), 0u);
  EXPECT_TRUE(instalacao_.Weblog.load());
  EXPECT_NE(LogText().find("Erro ao enviar log: Arquivo .log não encontrado."), std::string::npos);
}

TEST_F(OperationsTest, ServerOnline) {
  central_.answer("/srv/ok/", Reply::Result("ONLINE"));
  central_.answer("/srv/texto/", Reply::Text("ONLINE"));
  central_.answer("/srv/erro/", Reply::Error("Invalid login."));

  EXPECT_TRUE(rest_.ServerOnline(central_.url("/srv/ok/"), "admin", "s3nha"));
  const FakeCentral::Request r = central_.last("/srv/ok/");
  EXPECT_EQ(r.method, "GET");
  EXPECT_EQ(r.path, "/srv/ok/EchoString/ONLINE");
  EXPECT_EQ(r.header("Authorization"), "Basic YWRtaW46czNuaGE=");  // admin:s3nha

  EXPECT_TRUE(rest_.ServerOnline(central_.url("/srv/texto"), "", ""));

  EXPECT_FALSE(rest_.ServerOnline(central_.url("/srv/erro/"), "admin", "errada"));
  EXPECT_NE(LogText().find("Não foi possível se conectar ao servidor. Resposta: "
                           R"([{"erro":"Invalid login."}])"),
            std::string::npos)
      << LogText();

  const std::size_t before = central_.count();
  EXPECT_FALSE(rest_.ServerOnline("", "admin", "x"));
  EXPECT_EQ(central_.count(), before);
}

TEST_F(OperationsTest, GetWebMethods) {
  const boost::json::array records{
      boost::json::object{{"id", "7"}, {"comando", "LIVE"}, {"cnpj", "12345678000190"}}};
  central_.answer("getwebmethods", Reply::Rows(records));
  EXPECT_EQ(rest_.GetWebMethods(""), records);
  ExpectMembers("getwebmethods", {"12345678000190", "S01"});
  rest_.GetWebMethods("11111111000111");
  ExpectMembers("getwebmethods", {"11111111000111", "S01"});

  central_.answer("getwebmethods", Reply::Error("CNPJ bloqueado"));
  EXPECT_TRUE(rest_.GetWebMethods("").empty());
  EXPECT_NE(LogText().find("Resposta inválida do servidor: (CNPJ bloqueado)"), std::string::npos);

  central_.answer("getwebmethods", Reply::JsonText("[]"));
  EXPECT_TRUE(rest_.GetWebMethods("").empty());
}

TEST_F(OperationsTest, PostAndUpdWebMethods) {
  central_.answer("postwebmethods", Reply::JsonText("[]"));
  central_.answer("updwebmethods", Reply::Result("OK"));
  const std::string answer = "{05/03/2024 | x} \r\nlinha 'um'";

  EXPECT_TRUE(rest_.PostWebMethods(42, answer, "12345678000190", true).envelope.empty());
  ExpectMembers("postwebmethods",
                {"12345678000190", R"({05/03/2024 | x} \\r\\nlinha \\'um\\')", "42"});
  rest_.PostWebMethods(43, answer, "", false);
  ExpectMembers("postwebmethods", {"", answer, "43"});  // the CNPJ argument, always par1

  const boost::json::array envelope =
      rest_.UpdWebMethods(44, "velha 'a'", "nova", "12345678000190", true).envelope;
  EXPECT_EQ(TRestPadrao::GetResult(envelope), "OK");
  ExpectMembers("updwebmethods", {R"(velha \\'a\\')", "nova", "44"});
  EXPECT_EQ(central_.last("updwebmethods").body.find("12345678000190"), std::string::npos);
  rest_.UpdWebMethods(45, "velha 'a'", "nova", "12345678000190", false);
  ExpectMembers("updwebmethods", {"velha 'a'", "nova", "45"});
}

TEST_F(OperationsTest, PostVersaoAppCliente) {
  rest_.PostVersaoAppCliente("CAIXA-01", "TOKEN123", 0);
  ExpectMembers("postVersaoAppCliente",
                {"12345678000190", "S01", "TOKEN123", "1711", "0", "CAIXA-01"});

  const std::size_t before = central_.count();
  instalacao_.CNPJ.clear();  // before the start-up has identified the installation
  rest_.PostVersaoAppCliente("CAIXA-01", "TOKEN123", 0);
  instalacao_.CNPJ = "12345678000190";
  instalacao_.VerApp = 0;
  rest_.PostVersaoAppCliente("CAIXA-01", "TOKEN123", 0);
  EXPECT_EQ(central_.count(), before);
}

TEST_F(OperationsTest, GetVersaoAppCliente) {
  central_.answer("getVersaoAppCliente2", Reply::Rows({boost::json::object{{"versao", "1711"}}}));
  const auto envelope = rest_.GetVersaoAppCliente("22222222000122", "T01", "TK", 5);
  ASSERT_TRUE(envelope.has_value());
  EXPECT_EQ(boost::json::serialize(*envelope), R"([{"versao":"1711"}])");
  ExpectMembers("getVersaoAppCliente2", {"22222222000122", "T01", "TK", "5"});

  instalacao_.SiglaApp.clear();
  EXPECT_FALSE(rest_.GetVersaoAppCliente("22222222000122", "T01", "TK", 5).has_value());
  EXPECT_EQ(central_.count("getVersaoAppCliente2"), 1u);
}

TEST_F(OperationsTest, GetVersaoApp) {
  central_.answer("palvoversaoapp", Reply::Rows({boost::json::object{{"versao", "2001"}}}));
  const auto version = rest_.GetVersaoApp("T01");
  ASSERT_TRUE(version.has_value());
  EXPECT_EQ(JSONTexto(version->if_contains("versao")), "2001");
  const FakeCentral::Request r = central_.last("palvoversaoapp");
  EXPECT_EQ(r.method, "GET");
  EXPECT_EQ(r.path, "/getdadosfuncao/palvoversaoapp/T01");
  EXPECT_EQ(r.args, std::vector<std::string>{"T01"});
  EXPECT_FALSE(r.hasHeader("Authorization"));

  central_.answer("palvoversaoapp", Reply::Error("desconhecido"));
  EXPECT_FALSE(rest_.GetVersaoApp("T01").has_value());
  central_.answer("palvoversaoapp", Reply::JsonText(R"(["texto"])"));  // not an object
  EXPECT_FALSE(rest_.GetVersaoApp("T01").has_value());
}

class ServerHostTest : public OperationsTest {
 protected:
  void SetUp() override {
    OperationsTest::SetUp();
    rest_.RESTUser = "admin";
    rest_.RESTPass = "s3nha";
    rest_.RESTClass = "TFacadePadrao";
  }
  void AnswerConfig(const std::string& localname) {
    central_.answer("serverconfig", Reply::Rows({boost::json::object{{"hostname", "127.0.0.1"},
                                                                     {"port", central_.port()},
                                                                     {"context", "srv/"},
                                                                     {"restcontext", "rest/"},
                                                                     {"localname", localname}}}));
  }
  std::string Address(const std::string& host) {
    return "http://" + host + ":" + std::to_string(central_.port()) + "/srv/rest/TFacadePadrao/";
  }
  static constexpr const char* kEcho = "/srv/rest/TFacadePadrao/EchoString/";
};

TEST_F(ServerHostTest, ReachableAddressIsKept) {
  AnswerConfig("servidor-local");
  central_.answer(kEcho, Reply::Result("ONLINE"));
  EXPECT_EQ(rest_.GetServerHost("S01", "33333333000133"), Address("127.0.0.1"));
  ExpectMembers("serverconfig", {"S01", "33333333000133"});
  const FakeCentral::Request echo = central_.last(kEcho);
  EXPECT_EQ(echo.path, std::string(kEcho) + "ONLINE");
  EXPECT_EQ(echo.header("Authorization"), "Basic YWRtaW46czNuaGE=");
}

TEST_F(ServerHostTest, UnreachableAddressFallsBackToTheLocalName) {
  AnswerConfig("servidor-local");
  central_.answer(kEcho, Reply::Error("Invalid login."));
  EXPECT_EQ(rest_.GetServerHost("S01", "33333333000133"), Address("servidor-local"));
  EXPECT_NE(LogText().find("Servidor: falha ao conectar externamente. Usando endereço local..."),
            std::string::npos);
}

TEST_F(ServerHostTest, WithoutLocalNameTheAddressIsNotTested) {
  AnswerConfig("");
  EXPECT_EQ(rest_.GetServerHost("S01", "33333333000133"), Address("127.0.0.1"));
  EXPECT_EQ(central_.count(kEcho), 0u);
}

TEST_F(ServerHostTest, HostOverrideIsNeverTestedNorReplaced) {
  AnswerConfig("servidor-local");
  central_.answer(kEcho, Reply::Error("Invalid login."));
  rest_.HostOverride = "publico.example.com";
  EXPECT_EQ(rest_.GetServerHost("S01", "33333333000133"), Address("publico.example.com"));
  EXPECT_EQ(central_.count(kEcho), 0u);
  EXPECT_EQ(LogText().find("Usando endereço local"), std::string::npos);
}

TEST_F(ServerHostTest, FailuresGiveAnEmptyAddress) {
  central_.answer("serverconfig", Reply::JsonText("[]"));
  EXPECT_EQ(rest_.GetServerHost("S01", "1"), "");

  central_.answer("serverconfig", Reply::JsonText(R"([5])"));
  EXPECT_EQ(rest_.GetServerHost("S01", "1"), "");
  EXPECT_NE(LogText().find("Erro ao obter endereço do servidor: "), std::string::npos);

  const std::size_t before = central_.count();
  rest_.RESTClass = "";
  EXPECT_EQ(rest_.GetServerHost("S01", "1"), "");
  EXPECT_EQ(central_.count(), before);
  EXPECT_NE(LogText().find("Erro ao obter endereço do servidor: Credenciais não informadas."),
            std::string::npos);
}

}  // namespace
}  // namespace central_test
