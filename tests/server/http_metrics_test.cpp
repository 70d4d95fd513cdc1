// The transport's request instruments: counted by the method reached and the status answered,
// and the in-progress and queued gauges back at zero however a request ends.
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "test_server.h"

using namespace velmora::util;
using namespace velmora::http;

namespace {

using namespace std::chrono_literals;

std::string HoldRequest() {
  return "GET " + RestPath("TTestes", "Hold") +
         " HTTP/1.1\r\nHost: x\r\nAuthorization: " + BasicAuthorization("user", "secret") +
         "\r\n\r\n";
}

// Waits (bounded) until `value()` equals `expected`; returns the last value seen.
int64_t WaitFor(const std::function<int64_t()>& value, int64_t expected) {
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  int64_t v = value();
  while (v != expected && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(5ms);
    v = value();
  }
  return v;
}

using Key = std::vector<std::string>;

TEST_F(ServerTest, RequestMetricsFollowAHeldWorkerItsQueueAndARefusal) {
  settings.worker_threads = 1;
  settings.worker_queue_limit = 1;
  Start();
  HttpMetrics& m = server.Metrics();
  auto holder = std::thread([&] { EXPECT_EQ(App().Get(RestPath("TTestes", "Hold")).status, 200); });
  ASSERT_TRUE(gate.WaitEntered(1));
  RawConnection queued(server.Port());
  ASSERT_TRUE(queued.Send("GET " + Echo("queued") + " HTTP/1.1\r\nHost: x\r\nAuthorization: " +
                          BasicAuthorization("user", "secret") + "\r\n\r\n"));
  ASSERT_EQ(WaitFor([&] { return m.queued.Value(); }, 1), 1);
  EXPECT_EQ(m.inProgress.Value(), 2);
  EXPECT_EQ(App().Get(Echo("refused")).status, 503);  // reached no method: the pool was full
  gate.Open();
  holder.join();
  EXPECT_EQ(RawStatus(queued.ReadResponse()), 200);
  EXPECT_EQ(App().Get("/datasnap/rest/TTestes/NoSuchMethod").status, 404);

  EXPECT_EQ(WaitFor([&] { return m.inProgress.Value(); }, 0), 0);
  EXPECT_EQ(m.queued.Value(), 0);
  const auto counts = m.requests.Read();
  EXPECT_EQ(counts, (std::map<Key, uint64_t>{{{"(none)", "(none)", "404"}, 1},
                                             {{"(none)", "(none)", "503"}, 1},
                                             {{"TTestes", "EchoString", "200"}, 1},
                                             {{"TTestes", "Hold", "200"}, 1}}));
  EXPECT_EQ(m.duration.Read().count, 4u);
}

TEST_F(ServerTest, RequestMetricsReturnToZeroWhenTheClientLeavesMidCall) {
  Start();
  HttpMetrics& m = server.Metrics();
  {
    RawConnection raw(server.Port());
    ASSERT_TRUE(raw.Send(HoldRequest()));
    ASSERT_TRUE(gate.WaitEntered(1));
    EXPECT_EQ(m.inProgress.Value(), 1);
  }
  gate.Open();
  EXPECT_EQ(WaitFor([&] { return m.inProgress.Value(); }, 0), 0);
  EXPECT_EQ(m.queued.Value(), 0);
  EXPECT_EQ(App().Get(Echo("after")).status, 200);
}

}  // namespace
