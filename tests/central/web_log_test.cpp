// The hand-over of log lines to the central service: one background sender, callers never wait,
// lines that find the sender or the engine busy are dropped, the local file keeps everything.
#include <gtest/gtest.h>

#include <future>
#include <thread>
#include <vector>

#include "central/web_log_sender.h"
#include "central_fixture.h"

using namespace velmora::util;
using namespace velmora::core;
using namespace velmora::logging;
using namespace velmora::database;
using namespace velmora::central;

namespace central_test {
namespace {

class WebLogTest : public CentralTest {
 protected:
  void SetUp() override {
    CentralTest::SetUp();
    instalacao_.Weblog = true;
  }
};

TEST_F(WebLogTest, ALineHandedOverReachesTheCentralLog) {
  WebLogSender sender(rest_);
  sender.GravaLogWeb("Servidor configurado e inicializado.");
  ASSERT_TRUE(central_.waitForRequests(1, "weblog"));
  EXPECT_EQ(central_.last("weblog").par(4),
            std::string(kFixedDisplay) + R"( - Servidor configurado e inicializado.\\r\\n)");
  ASSERT_TRUE(sender.WaitIdle(FakeCentral::kBound));
  EXPECT_EQ(sender.counters().sent, 1u);
}

TEST_F(WebLogTest, AnErrorReportReachesTheCentralErrorLog) {
  WebLogSender sender(rest_);
  sender.GravaLogWebErro("Erro ao gravar", 3);
  ASSERT_TRUE(central_.waitForRequests(1, "weblogerro"));
  const FakeCentral::Request r = central_.last("weblogerro");
  EXPECT_EQ(r.par(2), kFixedStamp);  // stamped when handed over
  EXPECT_EQ(r.par(5), "Erro ao gravar");
  EXPECT_EQ(r.par(6), "3");
}

TEST_F(WebLogTest, RepeatedErrorLinesReachTheCentralErrorLogThroughGravaLog) {
  instalacao_.Weblog = false;
  instalacao_.LogThreshold = 3;
  WebLogSender sender(rest_);
  SetWebLogSink(&sender);
  for (int i = 0; i < 3; ++i) {
    GravaLog("Erro ao conectar banco");
    ASSERT_TRUE(sender.WaitIdle(FakeCentral::kBound));
  }
  SetWebLogSink(nullptr);
  ASSERT_EQ(central_.count("weblogerro"), 1u);  // the third occurrence only
  EXPECT_EQ(central_.last("weblogerro").par(5), "Erro ao conectar banco");
  EXPECT_EQ(central_.last("weblogerro").par(6), "3");
  EXPECT_EQ(central_.count("weblog"), 0u);  // web log off: no line copies
}

TEST_F(WebLogTest, LinesThatFindTheEngineBusyAreDropped) {
  central_.answer("serverconfig", Reply::Rows({}).held());
  auto config = std::async(std::launch::async, [&] { return Call("serverconfig", 10000); });
  ASSERT_TRUE(central_.waitHeld(1));
  WebLogSender sender(rest_);
  sender.GravaLogWeb("durante a configuração");
  EXPECT_EQ(sender.counters().dropped, 1u);
  central_.release();
  config.get();
  ASSERT_TRUE(sender.WaitIdle(FakeCentral::kBound));
  EXPECT_EQ(central_.count("weblog"), 0u);
}

// A line handed over just before Stop is either in its call already (which Stop lets finish) or
// still pending (dropped, counted and logged); it is never lost without a trace.
TEST_F(WebLogTest, StopFinishesTheCallInProgressDropsWhatIsPendingAndRefusesLaterLines) {
  central_.answer("weblog", Reply::JsonText("[]").after(std::chrono::milliseconds(50)));
  WebLogSender sender(rest_);
  sender.GravaLogWeb("última linha");
  sender.Stop();
  const WebLogSender::Counters counters = sender.counters();
  EXPECT_EQ(central_.count("weblog") + counters.dropped, 1u);
  EXPECT_EQ(counters.sent, central_.count("weblog"));
  const bool logged =
      LogText().find("1 linha de log web descartada na parada.") != std::string::npos;
  EXPECT_EQ(logged, counters.dropped == 1u);

  sender.GravaLogWeb("depois da parada");
  EXPECT_EQ(sender.counters().dropped, counters.dropped + 1);
  sender.Stop();  // idempotent
  EXPECT_EQ(sender.counters().dropped, counters.dropped + 1);
}

TEST_F(WebLogTest, CentralDownLosesOnlyTheWebCopy) {
  rest_.QN_URL_JSON = "http://127.0.0.1:" + std::to_string(FakeCentral::closedPort()) + "/";
  WebLogSender sender(rest_);
  SetWebLogSink(&sender);
  GravaLog("linha local");
  ASSERT_TRUE(sender.WaitIdle(FakeCentral::kBound));
  SetWebLogSink(nullptr);
  const std::string log = LogText();
  EXPECT_NE(log.find("linha local"), std::string::npos);
  // The failed send writes nothing of its own.
  EXPECT_EQ(log.find("error"), std::string::npos) << log;
  EXPECT_EQ(log.find("Erro"), std::string::npos) << log;
}

// Logging never waits on the central service: the first line's call is held by the fake, and
// 32 threads logging 100 lines each all return while it is still held.
TEST_F(WebLogTest, LoggingNeverWaitsOnTheCentralService) {
  central_.answerOnce("weblog", Reply::JsonText("[]").held());
  WebLogSender sender(rest_);
  SetWebLogSink(&sender);

  GravaLog("primeira linha");
  ASSERT_TRUE(central_.waitHeld(1));

  constexpr int kThreads = 32;
  constexpr int kLines = 100;
  std::vector<std::future<void>> loggers;
  for (int t = 0; t < kThreads; ++t) {
    loggers.push_back(std::async(std::launch::async, [t] {
      for (int i = 0; i < kLines; ++i) {
        GravaLog("thread " + std::to_string(t) + " linha " + std::to_string(i) + ";");
      }
    }));
  }
  // Every logging thread returns while the first answer is still held. (A logger that waited
  // on the central service would show here as a timed-out wait, not as a hang.)
  const auto deadline = std::chrono::steady_clock::now() + FakeCentral::kBound;
  std::size_t returned = 0;
  for (auto& logger : loggers) {
    if (logger.wait_until(deadline) == std::future_status::ready) ++returned;
  }
  const std::size_t stillHeld = central_.heldCount();
  const std::size_t sent = central_.count("weblog");
  const WebLogSender::Counters counters = sender.counters();
  central_.release();
  for (auto& logger : loggers) logger.get();

  EXPECT_EQ(returned, static_cast<std::size_t>(kThreads));
  EXPECT_EQ(stillHeld, 1u);
  EXPECT_EQ(sent, 1u);
  EXPECT_EQ(counters.accepted, 1u);
  EXPECT_EQ(counters.dropped, static_cast<uint64_t>(kThreads * kLines));

  ASSERT_TRUE(sender.WaitIdle(FakeCentral::kBound));
  SetWebLogSink(nullptr);
  EXPECT_EQ(central_.count("weblog"), 1u);

  const std::string log = LogText();
  EXPECT_NE(log.find(" - primeira linha\r\n"), std::string::npos);
  for (int t = 0; t < kThreads; ++t) {
    for (int i = 0; i < kLines; ++i) {
      const std::string line =
          " - thread " + std::to_string(t) + " linha " + std::to_string(i) + ";\r\n";
      ASSERT_NE(log.find(line), std::string::npos) << "missing:" << line;
    }
  }
}

}  // namespace
}  // namespace central_test
