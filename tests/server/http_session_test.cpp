// Sessions and authentication as the client families use them.
#include <regex>

#include "test_server.h"

using namespace velmora::util;
using namespace velmora::http;

namespace {

namespace json = boost::json;

TEST_F(ServerTest, BasicThenPragmaOnlyKeepsOneSession) {
  Start();
  auto app = App();
  app.SetDefaultHeader("User-Agent", "Tirsa/3.1 (Android)");
  auto first = app.Get(Echo("1"));
  ASSERT_EQ(first.status, 200);
  const std::regex pragma("dssession=([A-Za-z0-9._-]{22,}),dssessionexpires=([0-9]+)");
  std::smatch m;
  // The match results hold iterators into the searched string, so the header is kept in a named
  // variable that lives as long as m.
  const std::string header = first.Header("Pragma");
  ASSERT_TRUE(std::regex_match(header, m, pragma)) << header;
  EXPECT_GT(std::stoll(m[2]), 500000);  // the default time-out, just renewed
  const std::string id = m[1];

  app.ClearBasicAuth();
  for (int i = 0; i < 3; ++i) {
    auto r = app.Get(Echo("2"));
    ASSERT_EQ(r.status, 200);
    EXPECT_EQ(app.SessionId(), id);
  }
  EXPECT_EQ(server.Sessions().Count(), 1u);
  EXPECT_EQ(hooks->authentications, 1);

  auto session = server.Sessions().Find(id);
  ASSERT_NE(session, nullptr);
  EXPECT_EQ(session->UserName(), "user");
  EXPECT_EQ(session->Roles(), std::vector<std::string>{"user"});
  EXPECT_EQ(session->GetData("RemoteIP"), "127.0.0.1");
  EXPECT_EQ(session->GetData("RemoteAppName"), "Tirsa/3.1 (Android)");
  EXPECT_EQ(session->GetData("CommunicationProtocol"), "http");
  // The key is written in lower case on purpose: session values are found whatever the case of
  // their name.
  EXPECT_EQ(app.Get(RestPath("TTestes", "SessionValue", {"remoteip"})).body,
            R"({"result":["127.0.0.1"]})");
  EXPECT_EQ(app.Get(RestPath("TTestes", "IsCurrent")).body, R"({"result":[true]})");
}

TEST_F(ServerTest, UnknownSessionWithoutCredentialsIsExpired) {
  Start();
  // Built directly and not with App(), which would add valid credentials and so open a session.
  HttpTestClient app(server.Port());
  app.SetSessionId("NoSuchSession0000000000000");
  auto r = app.Get(Echo("x"));
  // A session name that is not known gives 403 when no credentials come with it; refused
  // credentials give 401.
  EXPECT_EQ(r.status, 403);
  EXPECT_EQ(r.body, "{\"SessionExpired\":\"Sessão expirada.\"}");
  EXPECT_EQ(r.Header("access-control-allow-origin"), "*");
  EXPECT_FALSE(r.HasHeader("Pragma"));

  // With credentials the same request opens a new session.
  app.SetSessionId("NoSuchSession0000000000000");
  app.SetBasicAuth("user", "secret");
  r = app.Get(Echo("x"));
  EXPECT_EQ(r.status, 200);
  // The server does not adopt the name the client proposed: it makes one of its own, which the
  // client takes from the reply.
  EXPECT_NE(app.SessionId(), "NoSuchSession0000000000000");
  EXPECT_NE(server.Sessions().Find(app.SessionId()), nullptr);
}

TEST_F(ServerTest, InvalidCredentialsGet401WithABasicChallenge) {
  Start();
  HttpTestClient app(server.Port());
  app.SetBasicAuth("user", "wrong");
  auto r = app.Get(Echo("x"));
  EXPECT_EQ(r.status, 401);
  EXPECT_EQ(r.Header("WWW-Authenticate"), "Basic realm=\"REST\"");
  EXPECT_EQ(r.body, "Invalid login.");
  EXPECT_EQ(r.Header("access-control-allow-origin"), "*");
  EXPECT_FALSE(r.HasHeader("Pragma"));
  EXPECT_EQ(r.Header("X-After"), "user");  // the after-response hook saw the refused session
  // The session the hook saw existed only for the refused request and is not counted among the
  // open ones.
  EXPECT_EQ(server.Sessions().Count(), 0u);

  // Credentials that cannot be decoded are answered like wrong ones, with 401.
  app.SetAuthorization("Basic %%%");
  EXPECT_EQ(app.Get(Echo("x")).status, 401);
}

TEST_F(ServerTest, MissingOrEmptyCredentialsAreAnEmptyUser) {
  hooks->allowAnonymous = true;
  Start();
  HttpTestClient none(server.Port());
  EXPECT_EQ(none.Get(Echo("x")).status, 200);
  EXPECT_EQ(hooks->lastUser, "");

  HttpTestClient empty(server.Port());
  // Here the header is present but yields an empty user and password, which must end in the same
  // login as no header at all.
  empty.SetAuthorization("Basic Og==");
  EXPECT_EQ(empty.Get(Echo("x")).status, 200);
  EXPECT_EQ(hooks->lastUser, "");
  EXPECT_EQ(hooks->lastPassword, "");

  hooks->allowAnonymous = false;
  // A fresh client is needed: the earlier ones hold sessions by now and would not have to log in
  // again.
  HttpTestClient refused(server.Port());
  EXPECT_EQ(refused.Get(Echo("x")).status, 401);
}

TEST_F(ServerTest, CloseSessionEndsTheSession) {
  Start();
  auto app = App();
  ASSERT_EQ(app.Get(Echo("x")).status, 200);
  const std::string id = app.SessionId();
  app.ClearBasicAuth();
  auto r = app.Get("/datasnap/rest/CloseSession/");
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.body, R"({"result":[true]})");
  EXPECT_FALSE(r.HasHeader("Pragma"));
  EXPECT_EQ(server.Sessions().Find(id), nullptr);
  // The old name is put back by hand. Without it the request would carry neither session nor
  // credentials and get 401 instead of the 403 of an ended session.
  app.SetSessionId(id);
  EXPECT_EQ(app.Get(Echo("x")).status, 403);
}

TEST_F(ServerTest, AfterResponseHookMayEndTheSession) {
  Start();
  auto app = App();
  auto r = app.Get(RestPath("TTestes", "MarkClose"));
  EXPECT_EQ(r.status, 200);
  EXPECT_FALSE(r.HasHeader("Pragma"));  // the client drops its session
  EXPECT_TRUE(app.SessionId().empty());
  EXPECT_EQ(server.Sessions().Count(), 0u);
}

TEST_F(ServerTest, IdleSessionsExpire) {
  settings.session_timeout = 50;
  settings.session_sweep_ms = 10;
  Start();
  auto app = App();
  ASSERT_EQ(app.Get(Echo("x")).status, 200);
  const std::string id = app.SessionId();
  ASSERT_FALSE(id.empty());
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // Polls Count and not Find, because looking up an expired session ends it and would hide whether
  // the sweep did its work. The 20 seconds are only a bound for slow machines.
  while (server.Sessions().Count() > 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_EQ(server.Sessions().Count(), 0u);
  app.ClearBasicAuth();
  EXPECT_EQ(app.Get(Echo("x")).status, 403);
}

// Each thread has its own client and logs in once, so 8 sessions must remain after 320 requests.
// Each value names its thread and round, such as "3-17", so an answer delivered to the wrong
// client is not counted as good.
TEST_F(ServerTest, ManyClientsAtOnce) {
  Start();
  std::atomic<int> ok{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      auto app = App();
      for (int i = 0; i < 40; ++i) {
        const std::string v = std::to_string(t) + "-" + std::to_string(i);
        auto r = app.Get(Echo(v));
        if (r.status == 200 && r.body == "{\"result\":[\"" + v + "\"]}") ++ok;
        if (i == 0) app.ClearBasicAuth();
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(ok.load(), 8 * 40);
  EXPECT_EQ(server.Sessions().Count(), 8u);
}

// A refused login being slowed waits on a timer of its connection: the only worker is free for
// other requests meanwhile, and a stop ends the wait instead of waiting it out.
TEST_F(ServerTest, ASlowedRefusalHoldsNoWorkerAndAStopEndsIt) {
  // With a single worker, a refusal that kept its thread would leave the later "free" request
  // without an answer.
  settings.worker_threads = 1;
  settings.stop_timeout_ms = 100;
  LoginGuardSettings slow;
  // With no free failures the very first wrong password is delayed, and as the first delay equals
  // the cap, that delay is exactly 60 seconds.
  slow.free_failures = 0;
  slow.first_delay_ms = 60000;
  slow.max_delay_ms = 60000;
  server.Sessions().Logins().SetSettings(slow);
  Start();
  // A client with a session (it sends no credentials again: nothing of it is held).
  auto app = App();
  ASSERT_EQ(app.Get(Echo("in")).status, 200);
  app.ClearBasicAuth();

  // A raw connection lets the test go on while the answer is still being held back.
  RawConnection guess(server.Port());
  ASSERT_TRUE(guess.Send("GET " + Echo("x") + " HTTP/1.1\r\nHost: t\r\nAuthorization: " +
                         BasicAuthorization("user", "wrong") + "\r\n\r\n"));
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // Waits until the refusal is counted as delayed; otherwise the next request could succeed merely
  // because the guess had not been handled yet.
  while (server.Sessions().Logins().Delayed().Value() == 0 &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_EQ(server.Sessions().Logins().Delayed().Value(), 1u);

  const auto r = app.Get(Echo("free"));
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.body, "{\"result\":[\"free\"]}");

  server.Stop();
  bool closed = false;
  // The 20 second bound is shorter than the 60 second delay, so a stop that waited the delay out
  // would fail here. The held client gets no 401, just a closed connection.
  const std::string answer = guess.ReadUntilClosed(std::chrono::seconds(20), &closed);
  EXPECT_TRUE(closed);
  EXPECT_EQ(answer, "");
}

// Refused on its header alone (its body still to come, never read), a login of someone else's
// account on a session is answered 401 after its delay, and the session is left as it was.
TEST_F(ServerTest, ARefusalOnTheHeaderAloneIsHeldAndLeavesTheSession) {
  LoginGuardSettings slow;
  slow.free_failures = 0;
  slow.first_delay_ms = 300;
  slow.max_delay_ms = 300;
  server.Sessions().Logins().SetSettings(slow);
  Start();
  auto app = App();
  ASSERT_EQ(app.Get(Echo("in")).status, 200);
  const std::string session = app.SessionId();

  RawConnection guess(server.Port());
  // Taken before sending, so the measured time includes the whole delay and cannot come out
  // shorter than 300 ms.
  const auto sent = std::chrono::steady_clock::now();
  // Announces 100000 bytes, well under the 1 MiB body limit, and sends none of them, so the 401
  // can come neither from the size nor after reading the body.
  ASSERT_TRUE(guess.Send("POST " + RestPath("TTestes", "EchoString") +
                         " HTTP/1.1\r\nHost: t\r\nPragma: dssession=" + session +
                         "\r\nAuthorization: " + BasicAuthorization("admin", "wrong") +
                         "\r\nContent-Length: 100000\r\n\r\n"));
  const std::string answer = guess.ReadResponse(std::chrono::seconds(20));
  const auto waited = std::chrono::steady_clock::now() - sent;
  EXPECT_EQ(RawStatus(answer), 401) << answer;
  EXPECT_EQ(answer.find("dssession="), std::string::npos) << answer;
  EXPECT_GE(waited, std::chrono::milliseconds(300));  // a timer never fires early
  EXPECT_EQ(server.Sessions().Logins().Delayed().Value(), 1u);
  ASSERT_NE(server.Sessions().Find(session), nullptr);
  // From here the session name alone must do, which shows that the failed admin login did not end
  // the user's session.
  app.ClearBasicAuth();
  EXPECT_EQ(app.Get(Echo("still")).status, 200);
}

}  // namespace
