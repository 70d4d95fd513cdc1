// TFacadePadrao over real HTTP: the class gate, the administration role check, the queued
// commands, the reports and the diagnostics.
#include <regex>

#include "core/clock.h"
#include "padrao_fixture.h"
#include "util/datetime.h"

using namespace velmora::util;
using namespace velmora::core;
using namespace velmora::logging;
using namespace velmora::database;
using namespace velmora::central;
using namespace velmora::http;
using namespace velmora::methods;
using namespace velmora::app;

namespace padrao_test {
namespace {

class FacadeTest : public PadraoServerTest {
 protected:
  void SetUp() override {
    PadraoServerTest::SetUp();
    Configure();
    RegisterAppClass();
  }

  HttpTestResponse Call(HttpTestClient client, const std::string& cls, const std::string& method,
                        const std::vector<std::string>& params = {}) {
    return client.Get(RestPath(cls, method, params));
  }
};

struct AdminCall {
  const char* method;
  std::vector<std::string> params;
};

const AdminCall kGated[] = {
    {"GetServerClasses", {}},
    {"GetServerMethods", {"TTirsa"}},
    {"GetAllSessionInfo", {}},
    {"DropServerClass", {"TTirsa"}},
    {"AdminCommand", {"STOP", "", "", "", ""}},
    {"StopServer", {}},
    {"PauseServer", {}},
    {"RestartServer", {}},
    {"CloseSessions", {}},
    {"SaveWebLog", {"T"}},
    {"SendWebLog", {"151224"}},
    {"GetLog", {"151224"}},
    {"ExtendLog", {"T"}},
    {"LogThreshold", {"5"}},
    {"Timeout", {"100"}},
    {"Retry", {"3"}},
    {"ExecSQL",
     {R"({"instance":"x","database":"y","username":"u","password":"p","sql":"select 1"})"}},
    {"ExecSQLURL", {"0", "produto", "", ""}},
    {"GetConfig", {}},
};

TEST_F(FacadeTest, AdministrationMethodsRefuseCallersWithoutAdminRole) {
  for (const auto& c : kGated) {
    const auto r = Call(App(), "TFacadePadrao", c.method, c.params);
    EXPECT_EQ(r.status, 403) << c.method;
    EXPECT_EQ(r.body, R"({"error":"Acesso negado."})") << c.method;
    EXPECT_FALSE(r.HasHeader("Pragma")) << c.method;  // the session still ends
  }
  EXPECT_TRUE(server->QueuedCommands().empty());
}

TEST_F(FacadeTest, ClassGateComesFirstOnTheAppClasses) {
  for (const auto& c : kGated) {
    for (const bool admin : {false, true}) {
      const auto r = Call(admin ? Admin() : App(), "TTirsa", c.method, c.params);
      EXPECT_EQ(r.status, 200) << c.method;
      const std::string m = c.method;
      EXPECT_EQ(Result(r), m.starts_with("ExecSQL") ? "[]" : "") << c.method;
    }
  }
  EXPECT_TRUE(server->QueuedCommands().empty());
}

TEST_F(FacadeTest, AdministrationMethodsQueueTheirCommands) {
  struct Case {
    const char* method;
    std::vector<std::string> params;
    const char* command;
  };
  const Case cases[] = {
      {"StopServer", {}, "STOP"},
      {"PauseServer", {}, "PAUSE"},
      {"RestartServer", {}, "RESTART"},
      {"CloseSessions", {}, "CLOSEALL"},
      {"DropServerClass", {"TTirsa"}, "DROPCLASS_TTirsa"},
      {"SaveWebLog", {"T"}, "SAVELOG_T"},
      {"SendWebLog", {"151224"}, "SENDLOG_15/12/24"},
      {"ExtendLog", {"F"}, "EXTENDLOG_F"},
      {"LogThreshold", {"5"}, "LOGTHRESHOLD_5"},
      {"Timeout", {"9000"}, "TIMEOUT_9000"},
      {"Retry", {"2"}, "RETRY_2"},
      {"AdminCommand", {"LOGTHRESHOLD", "5", "", "", ""}, "LOGTHRESHOLD_5"},
      {"AdminCommand", {"LOGTHRESHOLD", "", "5", "", ""}, "LOGTHRESHOLD_5"},
      {"AdminCommand", {"FORCECLOSEALL", "", "", "", ""}, "FORCECLOSEALL"},
      {"AdminCommand", {"A", "1", "", "3", "4"}, "A_1_3_4"},
  };
  for (const auto& c : cases) {
    const auto r = Call(Admin(), "TFacadePadrao", c.method, c.params);
    EXPECT_EQ(r.status, 200) << c.method;
    EXPECT_EQ(Result(r), "Command loaded with success.") << c.method;
    EXPECT_EQ(server->QueuedCommands(), std::vector<std::string>{c.command}) << c.method;
    EXPECT_FALSE(r.HasHeader("Pragma"));
    server->SetConfiguration(false);  // empties the queue
  }
}

TEST_F(FacadeTest, MasterAccountPassesTheRoleCheck) {
  Configure(ServerConfig(),
            json::array{Role("master", "boss", "b0ss"), Role("user", "app", "app123")});
  const auto r = Call(Client("boss", "b0ss"), "TFacadePadrao", "StopServer");
  EXPECT_EQ(Result(r), "Command loaded with success.");
  EXPECT_EQ(server->QueuedCommands(), std::vector<std::string>{"STOP"});
}

TEST_F(FacadeTest, QueuedStopRunsOnTheNextTick) {
  ASSERT_EQ(Result(Call(Admin(), "TFacadePadrao", "StopServer")), "Command loaded with success.");
  server->tmServerTimer();
  EXPECT_FALSE(server->DSServer1().Running());
}

TEST_F(FacadeTest, DiagnosticsAnswerEveryCaller) {
  EXPECT_EQ(Result(Call(App(), "TTirsa", "EchoString", {"ping"})), "ping");
  EXPECT_EQ(Result(Call(App(), "TFacadePadrao", "GetServerVersion")), "1711");
  EXPECT_TRUE(std::regex_match(Result(Call(App(), "TFacadePadrao", "GetServerTime")),
                               std::regex(R"(\d\d/\d\d/\d{4}( \d\d:\d\d:\d\d)?)")));
  EXPECT_EQ(Result(Call(App(), "TFacadePadrao", "GetSessionInfo", {"RemoteIP"})), "127.0.0.1");
  EXPECT_EQ(Result(Call(App(), "TFacadePadrao", "GetSessionInfo", {"RemoteAppName"})),
            "FieldApp/1.0");

  auto app = App();
  const auto echo = app.Post(RestPath("TFacadePadrao", "EchoJSON"),
                             R"({"_parameters":[[{"a":1,"b":"2"},{"c":3}]]})");
  EXPECT_EQ(Result(echo), "a : 1 , b : 2;\r\nc : 3;");
  auto app2 = App();
  const auto notObjects = app2.Post(RestPath("TFacadePadrao", "EchoJSON"), R"([{"a":1},2])");
  EXPECT_EQ(notObjects.status, 200);
  EXPECT_NE(Result(notObjects).find("object"), std::string::npos) << Result(notObjects);
}

TEST_F(FacadeTest, SessionReportHasItsSixLines) {
  const std::string report = Result(Call(App(), "TFacadePadrao", "GetSessionInfo", {""}));
  const std::regex form(
      "AppName: FieldApp/1.0\r\n"
      "Protocol: http - IpAddress: 127.0.0.1\r\n"
      "ServerStarttime: \\d\\d/\\d\\d/\\d{4} \\d\\d:\\d\\d:\\d\\d\r\n"
      "SessionStarttime: \\d\\d/\\d\\d/\\d{4} \\d\\d:\\d\\d:\\d\\d\r\n"
      "SessionDuration: \\d+ seconds\r\n"
      "SessionID: \\d+ - SessionName: [A-Za-z0-9._-]+");
  EXPECT_TRUE(std::regex_match(report, form)) << report;
}

TEST_F(FacadeTest, AllSessionsReportListsOpenSessionsWithoutTheirIds) {
  auto app = App();
  ASSERT_EQ(app.Get(RestPath("TTirsa", "func_Ping")).status, 200);  // stays open
  const std::string report = Result(Call(Admin(), "TFacadePadrao", "GetAllSessionInfo"));
  // The name is the session's bearer token: only its first four characters are shown.
  const std::regex form(
      "Total Opened Sessions: 2\r\n"
      "SessionID: \\d+ \\| SessionName: [A-Za-z0-9_-]{4}\u2026 \\| IpAddress: 127.0.0.1 \\| "
      "AppName: FieldApp/1.0 \\| SessionDuration: \\d+ seconds; \r\n"
      "SessionID: \\d+ \\| SessionName: [A-Za-z0-9_-]{4}\u2026 \\| IpAddress: 127.0.0.1 \\| "
      "AppName: FieldApp/1.0 \\| SessionDuration: \\d+ seconds; \r\n");
  EXPECT_TRUE(std::regex_match(report, form)) << report;
  ASSERT_FALSE(app.SessionId().empty());
  EXPECT_EQ(report.find(app.SessionId()), std::string::npos) << report;
  EXPECT_NE(report.find("SessionName: " + app.SessionId().substr(0, 4) + "\u2026 "),
            std::string::npos)
      << report;
  for (const auto& s : server->DSServer1().Sessions().List())
    EXPECT_EQ(report.find(s->Name()), std::string::npos) << report;
}

TEST_F(FacadeTest, ClassAndMethodListsReadTheAdminsServerObject) {
  EXPECT_EQ(Result(Call(Admin(), "TFacadePadrao", "GetServerClasses")), "TFacadePadrao, TTirsa");
  const std::string methods =
      Result(Call(Admin(), "TFacadePadrao", "GetServerMethods", {"TTirsa"}));
  EXPECT_TRUE(methods.starts_with("EchoString, EchoJSON, GetSessionInfo")) << methods;
  EXPECT_TRUE(
      methods.ends_with("GetConfig, func_Ping, func_Echo, func_Rows, func_Fail, func_Custom"))
      << methods;
  // Empty name: the called class's own list, on any class; a non-admin has no server object.
  EXPECT_TRUE(Result(Call(Admin(), "TTirsa", "GetServerMethods", {""})).ends_with("func_Custom"));
  const std::string refused = Result(Call(App(), "TTirsa", "GetServerMethods", {""}));
  EXPECT_FALSE(refused.empty());
  EXPECT_EQ(refused.find("EchoString"), std::string::npos);
}

TEST_F(FacadeTest, CreateServerClassDoesNothingAndKeepsTheSession) {
  auto app = App();
  const auto r = app.Get(RestPath("TFacadePadrao", "CreateServerClass", {"TNova"}));
  EXPECT_EQ(Result(r), "");
  EXPECT_TRUE(r.HasHeader("Pragma"));
}

TEST_F(FacadeTest, GetLogReturnsTheDaysLogOrRaises) {
  GravaLog("linha de teste do dia");
  const std::string today = FormatDateTimePattern("ddmmyy", Now());
  const auto r = Call(Admin(), "TFacadePadrao", "GetLog", {today});
  EXPECT_EQ(r.status, 200);
  EXPECT_NE(Result(r).find("linha de teste do dia"), std::string::npos);
  const auto missing = Call(Admin(), "TFacadePadrao", "GetLog", {"010190"});
  EXPECT_EQ(missing.status, 500);
  EXPECT_EQ(missing.body, R"({"error":"Arquivo .log não encontrado."})");
}

TEST_F(FacadeTest, ApiLogRoundTrip) {
  auto app = App();
  const auto saved = app.Post(RestPath("TFacadePadrao", "SaveLogApi"),
                              R"({"api":"tirsa","device":"coletor1","msg":"leitura ok"})");
  EXPECT_EQ(Result(saved), "777");
  EXPECT_EQ(saved.status, 200);

  // Loaded back by day and device; the names are cleaned the same way on both sides.
  const std::string hoje = FormatDateTimePattern("dd/mm/yyyy", Now());
  for (const char* api : {"tirsa", "../tirsa"}) {
    auto leitor = App();
    const auto loaded = leitor.Post(
        RestPath("TFacadePadrao", "LoadLogApi"),
        json::serialize(json::object{{"api", api}, {"date", hoje}, {"device", "coletor1"}}));
    EXPECT_EQ(loaded.status, 200) << api;
    const std::string texto = Result(loaded);
    EXPECT_NE(texto.find("leitura ok"), std::string::npos) << api << ": " << texto;
    EXPECT_TRUE(texto.ends_with("\r\n")) << api;
  }
  // Another device's file does not exist: the message comes back as the result.
  auto outro = App();
  const auto missing = outro.Post(
      RestPath("TFacadePadrao", "LoadLogApi"),
      json::serialize(json::object{{"api", "tirsa"}, {"date", hoje}, {"device", "coletor2"}}));
  EXPECT_EQ(missing.status, 200);
  EXPECT_EQ(Result(missing), "Arquivo .log não encontrado.");
}

TEST_F(FacadeTest, GetConfigGivesTheAdminTheConfigurationDump) {
  instalacao_.RazaoSocial = "Mercado Palvo Ltda";
  instalacao_.NomeFantasia = "Mercado Palvo";
  instalacao_.Banco = "BancoPalvoMatriz";
  instalacao_.Instancia = "sqlserver01\\PALVO";
  server->Switches.LogThreshold = 7;
  server->AgendaWeb().UsarWebMethods = true;
  rest.Timeout = 9000;
  rest.Retry = 2;
  const std::string dump = Result(Call(Admin(), "TFacadePadrao", "GetConfig"));
  EXPECT_EQ(dump,
            "App = ServerProdutos;\r\n"
            "VerApp = 1711;\r\n"
            "CNPJ = 12345678000190;\r\n"
            "Razao = Mercado Palvo Ltda;\r\n"
            "Fantasia = Mercado Palvo;\r\n"
            "LogExtenso = False;\r\n"
            "LogThreshold = 7;\r\n"
            "Weblog = False;\r\n"
            "Banco = BancoPalvoMatriz;\r\n"
            "Instancia = sqlserver01\\PALVO;\r\n"
            "Web.Tempo = 60;\r\n"
            "Web.LiveInterval = 3600;\r\n"
            "Web.UsarWebMethods = True;\r\n"
            "REST.Timeout = 9000;\r\n"
            "REST.Retry = 2;\r\n");
}

TEST_F(FacadeTest, GetSessionDataReadsTheCallingSession) {
  ServerClass dados = MakeFacadePadraoClass("TDados", *server);
  dados.Add("func_Data", {ParamKind::Text}, [this](Invocation& call) {
    return json::value(server->GetSessionData(std::string(call.Text(0))));
  });
  server->DSServer1().Classes().Register(std::move(dados));
  struct Caso {
    const char* nome;
    const char* valor;
  } casos[] = {{"RemoteIP", "127.0.0.1"}, {"RemoteAppName", "FieldApp/1.0"}, {"NaoExiste", ""}};
  for (const auto& c : casos)
    EXPECT_EQ(Result(Call(App(), "TDados", "func_Data", {c.nome})), c.valor) << c.nome;
  // Outside a request there is no calling session.
  EXPECT_EQ(server->GetSessionData("RemoteIP"), "");
}

}  // namespace
}  // namespace padrao_test
