// What a caller can do with a session id, credentials and hostile values, over real HTTP: a
// session serves its own account only, refused logins are logged and slowed, nothing a caller
// sends can forge a log line, and one account's logins cannot end other clients' sessions.
#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>
#include <future>
#include <regex>
#include <sstream>

#include "app/service_monitor.h"
#include "core/clock.h"
#include "padrao_fixture.h"
#include "util/base64.h"
#include "util/datetime.h"
#include "util/utf8.h"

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

// A line as the service writes it, of a day that is not today's.
const std::string kForged =
    "01/01/27 09:41:09 - Parada de serviço em andamento. Desativando servidor...";
const std::string kForgedNoColon = "Parada de serviço em andamento. Desativando servidor...";

// A GET from a given loopback address (127.0.0.2 is "another place" for the server).
HttpTestResponse GetFrom(const std::string& localAddress, uint16_t port, const std::string& target,
                         const std::string& authorization) {
  namespace net = boost::asio;
  namespace http = boost::beast::http;
  net::io_context io;
  net::ip::tcp::socket socket(io);
  socket.open(net::ip::tcp::v4());
  socket.bind({net::ip::make_address(localAddress), 0});
  socket.connect({net::ip::make_address("127.0.0.1"), port});
  const std::string request = "GET " + target +
                              " HTTP/1.1\r\nHost: test\r\nAuthorization: " + authorization +
                              "\r\nConnection: close\r\n\r\n";
  net::write(socket, net::buffer(request));
  boost::beast::flat_buffer buffer;
  http::response<http::string_body> response;
  http::read(socket, buffer, response);
  HttpTestResponse out;
  out.status = static_cast<int>(response.result_int());
  out.body = response.body();
  return out;
}

class TrustTest : public PadraoServerTest {
 protected:
  void SetUp() override {
    PadraoServerTest::SetUp();
    Configure();
    RegisterAppClass();
    // Who the request ran as; the session stays open.
    ServerClass conta("TConta");
    conta.Add("func_Quem", {}, [](Invocation& call) {
      std::string roles;
      for (const auto& r : call.GetSession().Roles()) roles += (roles.empty() ? "" : ",") + r;
      return json::value(call.GetSession().UserName() + "|" + roles);
    });
    server->DSServer1().Classes().Register(std::move(conta));
  }

  SessionManager& Sessions() { return server->DSServer1().Sessions(); }
  LoginGuard& Logins() { return Sessions().Logins(); }

  // The lines of today's log.
  std::vector<std::string> LogLines() {
    std::vector<std::string> lines;
    std::string text;
    try {
      text = LeLogData(Now());
    } catch (const std::exception&) {
      return lines;
    }
    for (size_t start = 0, end; (end = text.find("\r\n", start)) != std::string::npos;
         start = end + 2)
      lines.push_back(text.substr(start, end - start));
    return lines;
  }
  std::vector<std::string> LogLinesWith(const std::string& part) {
    std::vector<std::string> out;
    for (auto& line : LogLines())
      if (line.find(part) != std::string::npos) out.push_back(line);
    return out;
  }
};

TEST_F(TrustTest, ASessionServesTheAccountThatOpenedItOnly) {
  struct Case {
    const char* name;
    std::string authorization;  // "" : none
    const char* method;
    int status;
    const char* body;
    enum { Same, New, None } announced;
  };
  const Case cases[] = {
      {"no credentials", "", "func_Quem", 200, "admin|admin", Case::Same},
      {"the session's account", BasicAuthorization("admin", "adm123"), "func_Quem", 200,
       "admin|admin", Case::Same},
      {"the session's account, wrong password", BasicAuthorization("admin", "x"), "func_Quem", 401,
       "Invalid login.", Case::None},
      {"an unknown account", BasicAuthorization("coletor", "x"), "func_Quem", 401, "Invalid login.",
       Case::None},
      {"credentials that do not decode", "Basic !!!", "func_Quem", 401, "Invalid login.",
       Case::None},
      {"another account", BasicAuthorization("app", "app123"), "func_Quem", 200, "app|user",
       Case::New},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto admin = Admin();
    ASSERT_EQ(admin.Get(RestPath("TConta", "func_Quem")).status, 200);
    const std::string adminSession = admin.SessionId();
    ASSERT_FALSE(adminSession.empty());

    HttpTestClient caller(Port());
    caller.SetSessionId(adminSession);
    if (!c.authorization.empty()) caller.SetAuthorization(c.authorization);
    const auto r = caller.Get(RestPath("TConta", c.method));
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(c.status == 200 ? Result(r) : r.body, c.body);
    switch (c.announced) {
      case Case::Same:
        EXPECT_EQ(caller.SessionId(), adminSession);
        break;
      case Case::New:
        EXPECT_FALSE(caller.SessionId().empty());
        EXPECT_NE(caller.SessionId(), adminSession);
        EXPECT_EQ(Sessions().Find(caller.SessionId())->UserName(), "app");
        break;
      case Case::None:
        EXPECT_TRUE(r.Header("Pragma").empty()) << r.Header("Pragma");
        break;
    }
    // Whatever the request carried, the administrator's session is still there, still its own.
    auto again = Admin();
    again.ClearBasicAuth();
    again.SetSessionId(adminSession);
    EXPECT_EQ(Result(again.Get(RestPath("TConta", "func_Quem"))), "admin|admin");
  }

  // The user account's valid credentials on the administrator's session get the user's answer
  // to an administration method, not the configuration dump.
  auto admin = Admin();
  ASSERT_EQ(admin.Get(RestPath("TConta", "func_Quem")).status, 200);
  HttpTestClient caller(Port());
  caller.SetSessionId(admin.SessionId());
  caller.SetAuthorization(BasicAuthorization("app", "app123"));
  const auto config = caller.Get(RestPath("TFacadePadrao", "GetConfig"));
  EXPECT_EQ(config.status, 403);
  EXPECT_EQ(config.body.find("CNPJ"), std::string::npos) << config.body;
}

TEST_F(TrustTest, RefusedLoginsAreLoggedWithTheirNameAndAddressEscaped) {
  LoginGuardSettings settings;
  settings.first_delay_ms = 0;  // only the log is looked at here
  Logins().SetSettings(settings);
  // (A Basic user name ends at its first colon.)
  const std::string user = "coletor\r\n" + kForgedNoColon;
  constexpr int kAttempts = 40;
  for (int i = 0; i < kAttempts; ++i) {
    auto client = Client(user, "x");
    ASSERT_EQ(client.Get(RestPath("TConta", "func_Quem")).status, 401);
  }
  EXPECT_EQ(Logins().Refusals().Value(), uint64_t{kAttempts});

  // Lines one by one up to the cap in each second, the rest summed up once their second is over
  // (the server's timer writes the sum).
  const std::string one =
      "Login recusado: usuário \"coletor\\r\\n" + kForgedNoColon + "\" de 127.0.0.1.";
  const std::regex summary("Login recusado: mais (\\d+) tentativa\\(s\\) .*");
  auto accounted = [&] {
    server->tmServerTimer();
    size_t n = LogLinesWith(one).size();
    for (const auto& line : LogLinesWith("Login recusado: mais ")) {
      std::smatch m;
      const std::string text = line.substr(line.find(" - ") + 3);
      if (std::regex_match(text, m, summary)) n += std::stoul(m[1]);
    }
    return n == kAttempts;
  };
  EXPECT_TRUE(WaitFor(accounted)) << LeLogData(Now());
  const size_t logged = LogLinesWith(one).size();
  EXPECT_GE(logged, 5u);
  EXPECT_LE(logged, kAttempts);
  for (const auto& line : LogLines()) EXPECT_FALSE(line.starts_with(kForged.substr(0, 17)));
}

TEST_F(TrustTest, GuessingIsSlowedWhileTheRightPasswordFromElsewhereAnswersAtOnce) {
  LoginGuardSettings settings;
  settings.free_failures = 3;
  settings.first_delay_ms = 4000;  // long enough for the ordering below to be unmistakable
  settings.max_delay_ms = 4000;
  Logins().SetSettings(settings);
  const std::string target = RestPath("TConta", "func_Quem");

  for (int i = 0; i < 3; ++i) {
    auto guess = Client("admin", "guess" + std::to_string(i));
    EXPECT_EQ(guess.Get(target).status, 401);
  }
  EXPECT_EQ(Logins().Delayed().Value(), 0u);

  // The next guess is held; the administrator, from another address, gets in at once.
  auto held = std::async(std::launch::async, [&] {
    return GetFrom("127.0.0.1", Port(), target, BasicAuthorization("admin", "guess3"));
  });
  ASSERT_TRUE(WaitFor([&] { return Logins().Delayed().Value() == 1; }));
  const auto right = GetFrom("127.0.0.2", Port(), target, BasicAuthorization("admin", "adm123"));
  EXPECT_EQ(right.status, 200);
  EXPECT_EQ(right.body, "{\"result\":[\"admin|admin\"]}");
  EXPECT_EQ(held.wait_for(std::chrono::seconds(0)), std::future_status::timeout)
      << "the held guess was answered before the right password";
  EXPECT_EQ(Logins().Delayed().Value(), 1u);  // the right password was not held
  EXPECT_EQ(held.get().status, 401);
  EXPECT_EQ(Logins().Refusals().Value(), 4u);

  // The monitoring page counts them.
  const std::string page = MetricsPage(*server);
  EXPECT_NE(page.find("velmora01_http_login_refusals_total 4"), std::string::npos) << page;
  EXPECT_NE(page.find("velmora01_http_login_delays_total 1"), std::string::npos) << page;
}

TEST_F(TrustTest, HostileValuesGiveOneLogLineOfValidUtf8Each) {
  server->Switches.LogExtenso = true;
  const std::string crlf = "x\r\n" + kForged;
  struct Case {
    const char* name;
    std::function<int()> send;
    int status;
    // Part of exactly one log line; "": nothing of the value reaches a line (the whole log is
    // checked to be valid UTF-8 below).
    std::string expected;
  };
  const Case cases[] = {
      {"CR LF in a path segment",
       [&] { return App().Get(RestPath("TFacadePadrao", "EchoString", {crlf})).status; }, 200,
       "): TFacadePadrao.EchoString/x\\r\\n" + kForged + "/"},
      {"NUL in a path segment",
       [&] {
         return App().Get(RestPath("TFacadePadrao", "EchoString", {std::string("a\0b", 3)})).status;
       },
       200, "): TFacadePadrao.EchoString/a\\x00b/"},
      {"invalid UTF-8 in a path segment",
       [&] { return App().Get(RestPath("TFacadePadrao", "EchoString", {"S\xE3o"})).status; }, 400,
       ""},  // refused as a malformed address
      {"CR LF in a query value",
       [&] {
         return App()
             .Get(RestPath("TFacadePadrao", "EchoString", {"q"}) + "?a=" + PercentEncode(crlf) +
                  "&b=1")
             .status;
       },
       200, "QUERY PARAMS: a=x\\r\\n" + kForged},
      {"invalid UTF-8 and a tab in a query name",
       [&] {
         return App().Get(RestPath("TFacadePadrao", "EchoString", {"q"}) + "?%FF%09n=1").status;
       },
       200, "QUERY PARAMS: \xEF\xBF\xBD\\tn=1"},
      {"CR LF in a user name",
       [&] {
         return Client("u\r\n" + kForgedNoColon, "x").Get(RestPath("TConta", "func_Quem")).status;
       },
       401, "Login recusado: usuário \"u\\r\\n" + kForgedNoColon + "\" de 127.0.0.1."},
      {"invalid UTF-8 in a user name",
       [&] { return Client("\xC0\xAF", "x").Get(RestPath("TConta", "func_Quem")).status; }, 401,
       "Login recusado: usuário \"\xEF\xBF\xBD\xEF\xBF\xBD\" de"},
      {"CR LF and NUL in a body",
       [&] {
         return App()
             .Post(RestPath("TFacadePadrao", "EchoString"),
                   "\"b\\r\\n01/01/27 09:41:09 - Parada\\u0000\"")
             .status;
       },
       200, "): TFacadePadrao.EchoString/b\\r\\n01/01/27 09:41:09 - Parada\\x00/"},
      {"invalid UTF-8 in a body",
       [&] { return App().Post(RestPath("TFacadePadrao", "EchoString"), "\"S\xE3o\"").status; },
       400, ""},  // not JSON: none of it reaches a line
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const size_t replaced = LogLinesWith("\xEF\xBF\xBD").size();
    EXPECT_EQ(c.send(), c.status);
    if (c.expected.empty())
      EXPECT_EQ(LogLinesWith("\xEF\xBF\xBD").size(), replaced);
    else
      EXPECT_EQ(LogLinesWith(c.expected).size(), 1u) << c.expected;
  }

  const std::string text = LeLogData(Now());
  EXPECT_TRUE(IsValidUtf8(text));
  const std::regex stamped("\\d\\d/\\d\\d/\\d\\d \\d\\d:\\d\\d:\\d\\d - .*");
  // Every line is the service's: stamped, or one of the name=value lines (and the final empty
  // line) of a request's query parameters.
  bool inQuery = false;
  for (const auto& line : LogLines()) {
    if (std::regex_match(line, stamped)) {
      inQuery = line.find(" - QUERY PARAMS: ") != std::string::npos;
    } else {
      EXPECT_TRUE(inQuery) << line;
      if (line.empty()) inQuery = false;
    }
    EXPECT_FALSE(line.starts_with("01/01/27")) << line;
  }
  // The administrator reads the same day back as valid JSON of valid UTF-8.
  const auto log =
      Admin().Get(RestPath("TFacadePadrao", "GetLog", {FormatDateTimePattern("ddmmyy", Now())}));
  ASSERT_EQ(log.status, 200);
  EXPECT_TRUE(IsValidUtf8(log.body));
  EXPECT_NE(Result(log).find("Parada de serviço"), std::string::npos);
}

TEST_F(TrustTest, OneAccountsLoginsLeaveAnotherClientsSessionAlive) {
  auto keeper = App();
  ASSERT_EQ(keeper.Get(RestPath("TConta", "func_Quem")).status, 200);
  const std::string kept = keeper.SessionId();
  keeper.ClearBasicAuth();  // from now on the session alone, as the apps do

  for (int round = 0; round < 10; ++round) {
    for (int i = 0; i < 50; ++i) {
      auto flood = Admin();
      ASSERT_EQ(flood.Get(RestPath("TConta", "func_Quem")).status, 200);
    }
    server->tmServerTimer();
    EXPECT_LE(Sessions().Count(), Sessions().Limit());
    const auto r = keeper.Get(RestPath("TConta", "func_Quem"));
    ASSERT_EQ(r.status, 200) << "round " << round << ": " << r.body;
    EXPECT_EQ(keeper.SessionId(), kept);
  }
  EXPECT_FALSE(LogLinesWith("Limite de 100 sessões").empty());
}

}  // namespace
}  // namespace padrao_test
