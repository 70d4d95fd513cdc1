// The request hooks over real HTTP, with clients written the way the app families call.
#include <fstream>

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

// Runs requests against a live server and checks what a client sees (status, body, headers)
// together with what the server keeps (sessions, queued commands, log lines). Each test starts
// from the accounts set up here, flips public switches on the running server where needed, and
// calls through clients that differ in credentials, session id or User-Agent. Whether a session
// outlives a call decides most of the expectations, so the order of calls within a test matters.
class PipelineTest : public PadraoServerTest {
 protected:
  void SetUp() override {
    PadraoServerTest::SetUp();
    // The order and the repeated "dup" login are both relied on: role lists come back in this
    // order, and "dup" must match two entries with one password.
    Configure(ServerConfig(),
              json::array{Role("admin", "admin", "adm123"), Role("user", "app", "app123"),
                          Role("master", "boss", "b0ss"), Role("user", "dup", "pw"),
                          Role("admin", "dup", "pw")});
    RegisterAppClass();
  }

  // Folds a refusal into the returned text, such as "status 401", so one comparison covers both
  // outcomes and the body is parsed only after a 200. The client is taken by value, so a caller
  // may move its own in.
  std::string RolesOf(HttpTestClient client) {
    const auto r = client.Get(RestPath("TFacadePadrao", "GetRoles"));
    return r.status == 200 ? Result(r) : "status " + std::to_string(r.status);
  }

  // Reading can throw when the day has no file, so a test that expects no local logging has to
  // catch that.
  std::string TodaysLog() { return LeLogData(Now()); }
};

TEST_F(PipelineTest, AccountsGiveTheirRoles) {
  EXPECT_EQ(RolesOf(Client("dup", "pw")), "user\r\nadmin\r\n");
  // A master login collects the role of each configured account, in configuration order: admin,
  // user, master, then the user and admin entries of "dup".
  EXPECT_EQ(RolesOf(Client("boss", "b0ss")), "admin\r\nuser\r\nmaster\r\nuser\r\nadmin\r\n");
  EXPECT_EQ(RolesOf(Client("app", "app123")), "user\r\n");
  // Password and login name are both compared case-sensitively.
  EXPECT_EQ(RolesOf(Client("app", "APP123")), "status 401");
  EXPECT_EQ(RolesOf(Client("App", "app123")), "status 401");
}

TEST_F(PipelineTest, RefusedLoginSaysInvalidLogin) {
  auto client = Client("app", "wrong");
  const auto r = client.Get(RestPath("TFacadePadrao", "EchoString", {"x"}));
  EXPECT_EQ(r.status, 401);
  // The refusal is plain text, not the JSON error object that failing methods answer with.
  EXPECT_EQ(r.body, "Invalid login.");
  EXPECT_EQ(r.Header("WWW-Authenticate"), "Basic realm=\"REST\"");
  EXPECT_EQ(r.Header("access-control-allow-origin"), "*");
  // A refused login must not leave a session behind.
  EXPECT_EQ(server->DSServer1().Sessions().Count(), 0u);
}

TEST_F(PipelineTest, AnonymousCallsNeedTheSwitch) {
  HttpTestClient anonymous(Port());
  anonymous.SetAuthorization("Basic Og==");
  EXPECT_EQ(anonymous.Get(RestPath("TFacadePadrao", "GetRoles")).status, 401);
  // The switch is read per request: the same client, refused a moment ago, now gets the user role
  // without a restart.
  server->NoAuthGivesUserRole = true;
  EXPECT_EQ(RolesOf(std::move(anonymous)), "user\r\n");
  HttpTestClient noHeader(Port());
  EXPECT_EQ(RolesOf(std::move(noHeader)), "user\r\n");
}

TEST_F(PipelineTest, EveryVerbAndSpellingReachesTheSameMethod) {
  struct Call {
    const char* verb;
    std::string target;
    std::string body;
  };
  // Each row must end in the same call with "abc". The rows vary how the parameter travels (path,
  // "_parameters" list, bare JSON string), add a "_" query field that must not count as a
  // parameter, wrap the method name in encoded quotes, and shorten or lowercase the class name, so
  // "Padrao" still finds TFacadePadrao.
  const Call calls[] = {
      {"GET", RestPath("TFacadePadrao", "EchoString", {"abc"}), ""},
      {"GET", RestPath("TFacadePadrao", "EchoString", {"abc"}) + "?_=1702650000000", ""},
      {"POST", RestPath("TFacadePadrao", "EchoString"), R"({"_parameters":["abc"]})"},
      {"PUT", RestPath("TFacadePadrao", "EchoString"), R"("abc")"},
      {"DELETE", RestPath("TFacadePadrao", "EchoString", {"abc"}), ""},
      {"POST", RestPath("TFacadePadrao", "%22EchoString%22"), R"({"_parameters":["abc"]})"},
      {"GET", RestPath("FacadePadrao", "EchoString", {"abc"}), ""},
      {"GET", RestPath("Padrao", "EchoString", {"abc"}), ""},
      {"GET", RestPath("tfacadepadrao", "EchoString", {"abc"}), ""},
  };
  for (const auto& call : calls) {
    // A new client per row keeps a row from leaning on the session of the row before.
    auto app = App();
    // The JSON bodies are sent as text/plain, so the server has to parse them whatever the content
    // type says.
    const auto r = app.Request(call.verb, call.target, call.body,
                               {{"Content-Type", "text/plain;charset=UTF-8"}});
    EXPECT_EQ(r.status, 200) << call.verb << " " << call.target << " " << r.body;
    if (r.status == 200) {
      EXPECT_EQ(Result(r), "abc") << call.verb << " " << call.target;
    }
  }
}

TEST_F(PipelineTest, BasicThenPragmaOnlyKeepsTheSessionUntilAFacadeCall) {
  auto app = App();
  auto r = app.Get(RestPath("TTirsa", "func_Ping"));
  ASSERT_EQ(r.status, 200);
  const std::string id = app.SessionId();
  ASSERT_FALSE(id.empty());
  // From here on only the session id identifies the caller.
  app.ClearBasicAuth();
  // The outer list holds one parameter, itself an array of two objects, hence the answer "2".
  r = app.Post(RestPath("TTirsa", "func_Rows"), R"({"_parameters":[[{"a":"1"},{"a":"2"}]]})");
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(Result(r), "2");
  EXPECT_EQ(app.SessionId(), id);

  // A TFacadePadrao method, even inherited by the app class, ends the session after answering.
  r = app.Get(RestPath("TTirsa", "EchoString", {"fim"}));
  EXPECT_EQ(r.status, 200);
  EXPECT_FALSE(r.HasHeader("Pragma"));
  EXPECT_EQ(server->DSServer1().Sessions().Count(), 0u);
  // Puts the ended id back by hand. With no Basic credentials to fall back on, the server answers
  // 403, which a client can tell from the 401 of a bad login.
  app.SetSessionId(id);
  r = app.Get(RestPath("TTirsa", "func_Ping"));
  EXPECT_EQ(r.status, 403);
  EXPECT_EQ(r.body, "{\"SessionExpired\":\"Sessão expirada.\"}");
}

TEST_F(PipelineTest, SessionClosingFollowsTheSwitches) {
  server->CloseSessionAfterInvocationActive = false;
  auto app = App();
  auto r = app.Get(RestPath("TFacadePadrao", "EchoString", {"x"}));
  EXPECT_TRUE(
      r.Header("Pragma").starts_with("dssession=" + app.SessionId() + ",dssessionexpires="));
  EXPECT_EQ(server->DSServer1().Sessions().Count(), 1u);

  // Single: only a duplicate session (same address and app) is closed.
  server->CloseSessionAfterInvocationActive = true;
  server->CloseSessionAfterInvocationSingle = true;
  auto other = Client("app", "app123");
  // Both clients call from the same address, so the User-Agent alone makes this one a different
  // app.
  other.SetDefaultHeader("User-Agent", "OtherApp/2.0");
  r = other.Get(RestPath("TFacadePadrao", "EchoString", {"x"}));
  EXPECT_TRUE(r.HasHeader("Pragma"));
  auto twin = App();
  r = twin.Get(RestPath("TFacadePadrao", "EchoString", {"x"}));
  EXPECT_FALSE(r.HasHeader("Pragma"));
  // One session is left from the first call and one from OtherApp; the twin's own session was
  // closed after its answer, so the count stays at 2.
  EXPECT_EQ(server->DSServer1().Sessions().Count(), 2u);
}

TEST_F(PipelineTest, CloseSessionEndsTheNamedSession) {
  auto app = App();
  ASSERT_EQ(app.Get(RestPath("TTirsa", "func_Ping")).status, 200);
  // Without credentials, the session to close can be known only from the id the client sends.
  app.ClearBasicAuth();
  const auto r = app.Get("/datasnap/rest/CloseSession/");
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.body, "{\"result\":[true]}");
  EXPECT_EQ(server->DSServer1().Sessions().Count(), 0u);
}

TEST_F(PipelineTest, ResultsCustomBodiesAndErrorsEachCarryTheSessionHeader) {
  auto app = App();
  struct Expect {
    std::string target;
    int status;
    std::string bodyStart;
  };
  // Only the start of each body is compared, as the rest of an error text is not fixed here. "a
  // b/c" shows that a blank and a slash survive the URL path, and func_Custom answers its own
  // array with status 201 and no "result" envelope.
  const Expect cases[] = {
      {RestPath("TTirsa", "func_Echo", {"a b/c"}), 200, R"({"result":["a b/c"]})"},
      {RestPath("TTirsa", "func_Custom", {"sem estoque"}), 201, R"([{"Erro":"sem estoque"}])"},
      {RestPath("TTirsa", "func_Fail"), 500, R"({"error":"Erro ao gravar"})"},
      {RestPath("TTirsa", "func_Nothing"), 404, R"({"error":"TTirsa.func_Nothing)"},
      {RestPath("TTirsa", "func_Echo", {"a", "b"}), 400, R"({"error":)"},
      {RestPath("TTirsa", "func_Rows", {"not json"}), 400, R"({"error":)"},
  };
  for (const auto& c : cases) {
    const auto r = app.Get(c.target);
    EXPECT_EQ(r.status, c.status) << c.target;
    EXPECT_TRUE(r.body.starts_with(c.bodyStart)) << c.target << ": " << r.body;
    EXPECT_EQ(r.Header("access-control-allow-origin"), "*");
    EXPECT_TRUE(r.Header("Pragma").starts_with("dssession=")) << c.target;
  }
  // A broken body is refused like the broken path parameter in the last row, with 400.
  const auto r = app.Post(RestPath("TTirsa", "func_Rows"), "{not json");
  EXPECT_EQ(r.status, 400);
}

TEST_F(PipelineTest, PauseRefusesEverythingButPauseServer) {
  // Takes effect at once, unlike PauseServer below, which only queues its command.
  server->ForceCommand("PAUSE");
  auto app = App();
  auto r = app.Get(RestPath("TFacadePadrao", "EchoString", {"x"}));
  EXPECT_EQ(r.status, 404);
  // Browsers hide a cross-origin answer without this header, so refusals need it too.
  EXPECT_EQ(r.Header("access-control-allow-origin"), "*");
  r = app.Get(RestPath("TTirsa", "func_Ping"));
  EXPECT_EQ(r.status, 404);

  auto admin = Admin();
  r = admin.Get(RestPath("TFacadePadrao", "PauseServer"));
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(Result(r), "Command loaded with success.");
  EXPECT_EQ(server->QueuedCommands(), std::vector<std::string>{"PAUSE"});
  // Runs the queue by hand. PAUSE on a paused server resumes it, so the flag drops.
  server->tmServerTimer();
  EXPECT_FALSE(server->PAUSED.load());
  EXPECT_EQ(App().Get(RestPath("TFacadePadrao", "EchoString", {"x"})).status, 200);
}

TEST_F(PipelineTest, AdministrationAddressesByNonAdminsAreRefused) {
  auto app = App();
  const auto r = app.Get("/datasnap/rest/DSAdmin/GetPlatformName/");
  EXPECT_EQ(r.body, "Use of administrator functions are not permitted.");
  auto admin = Admin();
  // Only the absence of the refusal text is checked, which leaves the administrator's real answer
  // open.
  EXPECT_NE(admin.Get("/datasnap/rest/DSAdmin/GetPlatformName/").body,
            "Use of administrator functions are not permitted.");
}

TEST_F(PipelineTest, RequestLogLinesMaskCredentials) {
  server->Switches.LogExtenso = true;
  auto app = App();
  // Secrets sit in three places: the query string, a top-level key with a capital letter, and a
  // nested object. The user names beside them must stay readable.
  const auto r =
      app.Post(RestPath("TTirsa", "func_Echo") + "?senha=abc&_=17&user=ana",
               R"({"_parameters":[{"usuario":"ana","Password":"s3cr3t","x":{"senha":"n1"}}]})");
  ASSERT_EQ(r.status, 200);
  ASSERT_EQ(app.Get(RestPath("TTirsa", "func_Echo", {"ONLINE"})).status, 200);
  const std::string log = TodaysLog();
  EXPECT_NE(
      log.find(
          R"(REQUEST(127.0.0.1): TTirsa.func_Echo/{"usuario":"ana","Password":"*****","x":{"senha":"*****"}}/)"),
      std::string::npos)
      << log;
  EXPECT_NE(log.find("REQUEST(127.0.0.1): TTirsa.func_Echo/ONLINE/"), std::string::npos);
  EXPECT_NE(log.find("QUERY PARAMS: senha=*****\r\n_=17\r\nuser=ana"), std::string::npos) << log;
  // These searches cover the whole day's log, so no other logged text may contain the fragments.
  EXPECT_EQ(log.find("s3cr3t"), std::string::npos);
  EXPECT_EQ(log.find("n1"), std::string::npos);
  EXPECT_EQ(log.find("abc"), std::string::npos);
}

// The web log takes the request lines whatever the detailed-logging switch says; the day's file
// takes them only while that switch is on.
TEST_F(PipelineTest, RequestLinesReachTheCentralLogWithDetailedLoggingOff) {
  // Hands each line to the central-service module at once, so every line arrives (the service's
  // background sender drops lines that find it busy).
  struct Direct final : WebLogSink {
    explicit Direct(TRestPadrao& r) : rest(r) {}
    void GravaLogWeb(const std::string& message) override { rest.GravaLogWeb(message); }
    void GravaLogWebErro(const std::string&, int) override {}
    TRestPadrao& rest;
  } sink(rest);
  // The sink is registered outside this test's scope while it points to a local object, so it must
  // be taken out before the function can return. That is why the reset comes before the status
  // assertion.
  SetWebLogSink(&sink);
  server->Switches.LogExtenso = false;
  server->Switches.Weblog = true;
  // Drops requests recorded earlier, so the text gathered below comes from this call.
  central.clearRequests();
  auto app = App();
  const auto r = app.Get(RestPath("TTirsa", "func_Echo", {"ONLINE"}) + "?senha=abc&_=17");
  SetWebLogSink(nullptr);
  ASSERT_EQ(r.status, 200);

  std::string sent;
  for (const auto& request : central.requests("weblog")) sent += request.par(4) + "\n";
  EXPECT_NE(sent.find(" - REQUEST(127.0.0.1): TTirsa.func_Echo/ONLINE/"), std::string::npos)
      << sent;
  EXPECT_NE(sent.find(" - QUERY PARAMS: senha=*****"), std::string::npos) << sent;
  EXPECT_EQ(sent.find("abc"), std::string::npos);
  std::string local;
  // If reading throws, the text stays empty and both searches below pass, as they should.
  try {
    local = TodaysLog();
  } catch (const std::exception&) {
    // No file today: nothing written locally.
  }
  EXPECT_EQ(local.find("REQUEST("), std::string::npos) << local;
  EXPECT_EQ(local.find("QUERY PARAMS"), std::string::npos) << local;
}

TEST_F(PipelineTest, QueuedCommandLeavesTheSessionOnceItIsQueued) {
  server->CloseSessionAfterInvocationActive = false;  // the session survives the call
  auto admin = Admin();
  ASSERT_EQ(admin.Get(RestPath("TFacadePadrao", "RestartServer")).status, 200);
  ASSERT_EQ(admin.Get(RestPath("TTirsa", "func_Ping")).status, 200);
  // The exact comparison also proves that the second call in the same session did not queue
  // RESTART again.
  EXPECT_EQ(server->QueuedCommands(), std::vector<std::string>{"RESTART"});
}

}  // namespace
}  // namespace padrao_test
