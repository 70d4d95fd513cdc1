// Limits, misbehaving clients and overload: the server answers or closes, and keeps serving.
#include "test_server.h"

using namespace velmora::util;
using namespace velmora::http;

namespace {

using namespace std::chrono_literals;

std::string RequestHead(std::string_view target, const std::string& extra = {}) {
  return "GET " + std::string(target) +
         " HTTP/1.1\r\nHost: x\r\nAuthorization: " + BasicAuthorization("user", "secret") + "\r\n" +
         extra + "\r\n";
}

TEST_F(ServerTest, HugeHeadersGet431AndHugeBodies413) {
  Start();
  {
    auto app = App();
    auto r = app.Get(Echo("x"), {{"X-Filler", std::string(20000, 'a')}});
    EXPECT_EQ(r.status, 431);
    EXPECT_EQ(r.Header("access-control-allow-origin"), "*");
  }
  {
    // Announced too large: refused before the body is read.
    RawConnection raw(server.Port());
    ASSERT_TRUE(raw.Send("POST " + RestPath("TTestes", "EchoJSON") +
                         " HTTP/1.1\r\nHost: x\r\nContent-Length: 2000000\r\n\r\n[1,2,3"));
    const std::string answer = raw.ReadResponse();
    EXPECT_EQ(RawStatus(answer), 413) << answer;
  }
  {
    // Chunked, growing past the limit while it is read.
    auto app = App();
    const std::string big = "[\"" + std::string(1100 * 1024, 'x') + "\"]";
    auto r = app.Post(RestPath("TTestes", "EchoJSON"), big);
    EXPECT_EQ(r.status, 413);
  }
  // A body just under the limit goes through.
  auto app = App();
  const std::string value(1000 * 1024, 'y');
  auto r = app.Post(RestPath("TTestes", "EchoString"), "\"" + value + "\"");
  ASSERT_EQ(r.status, 200);
  EXPECT_EQ(r.body, "{\"result\":[\"" + value + "\"]}");
}

TEST_F(ServerTest, MalformedRequestsGet400) {
  Start();
  const char* garbage[] = {
      "NOT-HTTP\r\n\r\n",
      "GET /datasnap/rest/TTestes/EchoString/x/ HTTP/9.9\r\n\r\n",
      "POST /datasnap/rest/TTestes/EchoJSON/ HTTP/1.1\r\nHost: x\r\nContent-Length: abc\r\n\r\n",
      "GET /datasnap/rest/TTestes/EchoString/x/ HTTP/1.1\r\nBad Header\r\n\r\n",
  };
  for (const char* bytes : garbage) {
    RawConnection raw(server.Port());
    ASSERT_TRUE(raw.Send(bytes));
    const std::string answer = raw.ReadResponse();
    EXPECT_EQ(RawStatus(answer), 400) << bytes << " -> " << answer;
  }
  EXPECT_EQ(App().Get(Echo("still here")).status, 200);
}

TEST_F(ServerTest, SlowClientIsClosedByTheReadTimeoutWhileOthersAreServed) {
  settings.read_timeout_ms = 300;
  Start();
  RawConnection slow(server.Port());
  ASSERT_TRUE(slow.Connected());
  const std::string head = RequestHead(Echo("slow"));
  // A few bytes at a time, as a client on a bad link would send them.
  for (size_t i = 0; i < 5; ++i) {
    ASSERT_TRUE(slow.Send(head.substr(i, 1)));
    std::this_thread::sleep_for(10ms);
  }
  auto app = App();
  EXPECT_EQ(app.Get(Echo("fast")).status, 200);

  bool closed = false;
  const std::string got = slow.ReadUntilClosed(20s, &closed);
  EXPECT_TRUE(closed);
  EXPECT_EQ(RawStatus(got), 0) << "no answer to an unfinished request";
  EXPECT_EQ(app.Get(Echo("fast again")).status, 200);
}

TEST_F(ServerTest, ABodyThatKeepsMovingOutlastsTheReadTimeoutOneThatStopsDoesNot) {
  settings.read_timeout_ms = 1000;
  Start();
  const std::string body = R"({"_parameters":["abcdefgh"]})";
  const std::string head =
      "POST " + RestPath("TTestes", "EchoString") +
      " HTTP/1.1\r\nHost: x\r\nAuthorization: " + BasicAuthorization("user", "secret") +
      "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n";
  // In pieces 250 ms apart: longer than the time-out in all, never idle that long.
  RawConnection moving(server.Port());
  ASSERT_TRUE(moving.Send(head));
  for (size_t i = 0; i < body.size(); i += 6) {
    std::this_thread::sleep_for(250ms);
    ASSERT_TRUE(moving.Send(body.substr(i, 6))) << i << " " << moving.ReadUntilClosed(2s);
  }
  const std::string answer = moving.ReadResponse();
  EXPECT_EQ(RawStatus(answer), 200) << answer;

  RawConnection stalled(server.Port());
  ASSERT_TRUE(stalled.Send(head + body.substr(0, 5)));
  bool closed = false;
  const std::string got = stalled.ReadUntilClosed(20s, &closed);
  EXPECT_TRUE(closed);
  EXPECT_EQ(RawStatus(got), 0);
}

TEST_F(ServerTest, IdleKeepAliveConnectionsAreClosedAfterTheIdleTimeout) {
  settings.idle_timeout_ms = 100;
  Start();
  RawConnection raw(server.Port());
  ASSERT_TRUE(raw.Send(RequestHead(Echo("x"))));
  EXPECT_EQ(RawStatus(raw.ReadResponse()), 200);
  bool closed = false;
  raw.ReadUntilClosed(20s, &closed);
  EXPECT_TRUE(closed);
  // The connection is gone from the server's books too.
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (server.OpenConnections() > 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(5ms);
  }
  EXPECT_EQ(server.OpenConnections(), 0);
}

TEST_F(ServerTest, PipelinedRequestsAreAnsweredInOrder) {
  settings.max_body_bytes = 64 * 1024 * 1024;
  Start();
  RawConnection raw(server.Port());
  ASSERT_TRUE(raw.Send(RequestHead(Echo("one")) + RequestHead(Echo("two"))));
  const std::string first = raw.ReadResponse();
  const std::string second = raw.ReadResponse();
  EXPECT_NE(first.find(R"({"result":["one"]})"), std::string::npos) << first;
  EXPECT_NE(second.find(R"({"result":["two"]})"), std::string::npos) << second;

  // An answer larger than the socket takes at once (loopback buffers hold a few MB), with the
  // next request already waiting behind its request.
  const std::string big(24 * 1024 * 1024, 'b');
  const std::string body = "\"" + big + "\"";
  ASSERT_TRUE(raw.Send(
      "POST " + RestPath("TTestes", "EchoString") + " HTTP/1.1\r\nHost: x\r\nAuthorization: " +
      BasicAuthorization("user", "secret") + "\r\nContent-Length: " + std::to_string(body.size()) +
      "\r\n\r\n" + body + RequestHead(Echo("three"))));
  const std::string large = raw.ReadResponse(std::chrono::seconds(60));
  const std::string third = raw.ReadResponse();
  ASSERT_EQ(RawStatus(large), 200) << large.substr(0, 200);
  EXPECT_NE(large.find("{\"result\":[\"" + big + "\"]}"), std::string::npos);
  EXPECT_NE(third.find(R"({"result":["three"]})"), std::string::npos) << third;

  // A long run of requests the transport answers itself (pre-flights, unknown verbs), sent at
  // once (small enough for the socket buffers, as the answers wait to be read), then a call:
  // every one answered, in order.
  std::string run;
  constexpr int kInline = 2000;
  for (int i = 0; i < kInline; ++i)
    run += i % 2 ? "BREW / HTTP/1.1\r\nHost: x\r\n\r\n" : "OPTIONS / HTTP/1.1\r\nHost: x\r\n\r\n";
  ASSERT_TRUE(raw.Send(run + RequestHead(Echo("four"))));
  int answered = 0;
  for (; answered < kInline; ++answered) {
    const int status = RawStatus(raw.ReadResponse());
    if (status != (answered % 2 ? 405 : 200)) break;
  }
  const std::string fourth = raw.ReadResponse();
  EXPECT_EQ(answered, kInline);
  EXPECT_NE(fourth.find(R"({"result":["four"]})"), std::string::npos) << fourth;
}

TEST_F(ServerTest, ExpectContinueIsHonoured) {
  Start();
  RawConnection raw(server.Port());
  const std::string body = R"({"_parameters":["c"]})";
  ASSERT_TRUE(raw.Send(
      "POST " + RestPath("TTestes", "EchoString") +
      " HTTP/1.1\r\nHost: x\r\nAuthorization: " + BasicAuthorization("user", "secret") +
      "\r\nExpect: 100-continue\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n"));
  EXPECT_EQ(RawStatus(raw.ReadResponse()), 100);
  ASSERT_TRUE(raw.Send(body));
  const std::string answer = raw.ReadResponse();
  EXPECT_EQ(RawStatus(answer), 200) << answer;
  EXPECT_NE(answer.find(R"({"result":["c"]})"), std::string::npos);
}

TEST_F(ServerTest, ClientsThatDisconnectMidRequestDoNotDisturbOthers) {
  Start();
  {
    // Gone in the middle of the body.
    RawConnection raw(server.Port());
    ASSERT_TRUE(raw.Send("POST " + RestPath("TTestes", "EchoJSON") +
                         " HTTP/1.1\r\nHost: x\r\nContent-Length: 1000\r\n\r\n[1,2"));
  }
  {
    // Gone while its method runs: the method finishes, the answer goes nowhere.
    RawConnection raw(server.Port());
    ASSERT_TRUE(raw.Send(RequestHead(RestPath("TTestes", "Hold"))));
    ASSERT_TRUE(gate.WaitEntered(1));
  }
  gate.Open();
  auto app = App();
  EXPECT_EQ(app.Get(Echo("alive")).status, 200);
}

TEST_F(ServerTest, FullWorkerQueueAnswers503) {
  settings.worker_threads = 1;
  settings.worker_queue_limit = 1;
  Start();
  auto holder = std::thread([&] { EXPECT_EQ(App().Get(RestPath("TTestes", "Hold")).status, 200); });
  ASSERT_TRUE(gate.WaitEntered(1));
  // The only worker is held; one request may wait in the queue, the next is refused.
  RawConnection queued(server.Port());
  ASSERT_TRUE(queued.Send(RequestHead(Echo("queued"))));
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (server.QueuedRequests() < 1 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(5ms);
  }
  ASSERT_EQ(server.QueuedRequests(), 1u);
  auto refused = App().Get(Echo("refused"));
  EXPECT_EQ(refused.status, 503);
  EXPECT_EQ(refused.Header("access-control-allow-origin"), "*");
  gate.Open();
  holder.join();
  EXPECT_EQ(RawStatus(queued.ReadResponse()), 200);
}

TEST_F(ServerTest, ConnectionsBeyondTheCapGet503) {
  settings.max_connections = 2;
  Start();
  RawConnection a(server.Port()), b(server.Port());
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (server.OpenConnections() < 2 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(5ms);
  }
  ASSERT_EQ(server.OpenConnections(), 2);
  RawConnection c(server.Port());
  bool closed = false;
  const std::string answer = c.ReadUntilClosed(20s, &closed);
  EXPECT_EQ(RawStatus(answer), 503) << answer;
  EXPECT_TRUE(closed);
  // The two admitted connections are still served.
  ASSERT_TRUE(a.Send(RequestHead(Echo("a"))));
  EXPECT_EQ(RawStatus(a.ReadResponse()), 200);
}

}  // namespace
