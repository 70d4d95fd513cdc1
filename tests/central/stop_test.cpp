// The engine's stop: a call to a central service that accepts and never answers ends as soon as
// the engine is stopped (not after its time-out and retry), as a failure that no caller takes
// for an answer; later calls and callers waiting for the engine fail at once; the web-log
// sender's Stop does not wait for its hanging call.
#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <stdexcept>

#include "central/web_log_sender.h"
#include "central_fixture.h"
#include "support/silent_listener.h"

using namespace velmora::util;
using namespace velmora::core;
using namespace velmora::logging;
using namespace velmora::database;
using namespace velmora::central;

namespace central_test {
namespace {

constexpr const char* kParada = "chamada interrompida pela parada do serviço";
// Far below the 61 s the calls below would take unstopped (30 s time-out, one retry), far above
// what a prompt abort needs even on a loaded machine.
constexpr auto kPrompt = std::chrono::seconds(10);

class StopTest : public CentralTest {
 protected:
  void SetUp() override {
    CentralTest::SetUp();
    rest_.Timeout = 30000;
    rest_.Retry = 1;
    rest_.QN_URL = silent_.url("/getdadosfuncao/");
    rest_.QN_URL_JSON = silent_.url("/getdadosjson/");
  }

  // Runs `call` on another thread, waits until the silent service holds its connection, stops
  // the engine and returns the call's text (its envelope's result, or what it threw).
  std::string StopDuring(const std::function<std::string()>& call) {
    auto running = std::async(std::launch::async, call);
    EXPECT_TRUE(silent_.waitAccepted(1));
    rest_.StopCalls();
    if (running.wait_for(kPrompt) != std::future_status::ready) {
      ADD_FAILURE() << "the call outlived the stop";
      return "";
    }
    return running.get();
  }

  SilentListener silent_;
};

TEST_F(StopTest, ACallInFlightEndsAtTheStopAsAFailureAndIsNotRetried) {
  const boost::json::object header{{"X-Token", "t"}};
  const boost::json::value body = boost::json::object{{"par1", "x"}};
  struct Case {
    const char* form;
    std::function<boost::json::array(TRestPadrao&, const std::string&)> call;
    const char* function;  // as the error text names it
  };
  const Case cases[] = {
      {"path form",
       [](TRestPadrao& r, const std::string&) {
         return r.ExecutaComandoRest(r.QN_URL.get(), "getwebmethods", {"1", "S01"}, "u", "p", 10000,
                                     nullptr, 0, -1);
       },
       "getwebmethods"},
      {"body form",
       [&](TRestPadrao& r, const std::string&) {
         return r.ExecutaComandoRest(r.QN_URL_JSON.get(), "weblog", &body, "", "", 0, &header, 0,
                                     -1, "POST");
       },
       "weblog"},
      {"generic form",
       [&](TRestPadrao& r, const std::string& url) {
         return r.ExecutaComandoRest(1, url + "qualquer", nullptr, &body, "JSON", 0, -1);
       },
       nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.form);
    TRestPadrao rest{instalacao_};  // a fresh engine per case: a stop is for good
    rest.Timeout = 30000;
    rest.Retry = 1;
    rest.QN_URL = rest_.QN_URL.get();
    rest.QN_URL_JSON = rest_.QN_URL_JSON.get();
    const std::size_t before = silent_.accepted();
    auto running = std::async(std::launch::async, [&] { return c.call(rest, silent_.url()); });
    ASSERT_TRUE(silent_.waitAccepted(before + 1));
    rest.StopCalls();
    ASSERT_EQ(running.wait_for(kPrompt), std::future_status::ready);
    const boost::json::array envelope = running.get();

    const std::string text = TRestPadrao::GetResult(envelope);
    const std::string function = c.function ? c.function : silent_.url() + "qualquer";
    EXPECT_EQ(text, "error: (" + function + ") REST request failed: " + kParada + "|");
    EXPECT_FALSE(TRestPadrao::IsValidResponse(envelope));
    EXPECT_FALSE(rest.Ocupado());
    EXPECT_EQ(silent_.accepted(), before + 1) << "retried after the stop";
  }
}

TEST_F(StopTest, ARequestOutsideTheEngineEndsAtTheStopToo) {
  const std::string error = StopDuring([&] {
    try {
      return rest_.ExecuteRestRequest(silent_.url("/avulsa"), "POST", "a=1", {});
    } catch (const std::runtime_error& e) {
      return std::string(e.what());
    }
  });
  EXPECT_EQ(error, std::string("REST request failed: ") + kParada);
}

TEST_F(StopTest, AfterTheStopCallsFailAtOnceWithoutReachingTheNetwork) {
  rest_.QN_URL_JSON = central_.jsonBase();
  rest_.StopCalls();
  const auto [envelope, entregue] = rest_.PostWebMethods(7, "resposta", "1", true);
  EXPECT_FALSE(entregue);
  EXPECT_EQ(TRestPadrao::GetResult(envelope),
            std::string("error: (postwebmethods) REST request failed: ") + kParada + "|");
  EXPECT_THROW(rest_.ExecuteRestRequest(central_.url("/avulsa"), "GET", "", {}),
               std::runtime_error);
  EXPECT_EQ(central_.count(), 0u);
  rest_.StopCalls();  // idempotent
  EXPECT_TRUE(rest_.CallsStopped());
}

TEST_F(StopTest, CallersWaitingForTheEngineGiveUpAtTheStop) {
  const boost::json::value params = boost::json::object{{"par1", "x"}};
  const auto call = [&](const char* function) {
    return rest_.ExecutaComandoRest(rest_.QN_URL_JSON.get(), function, &params, "", "", 10000,
                                    nullptr, 0, -1, "");
  };
  auto first = std::async(std::launch::async, [&] { return call("getwebmethods"); });
  ASSERT_TRUE(silent_.waitAccepted(1));
  // The second caller would wait up to its 10 s for the engine, then make its own 61 s call.
  auto second = std::async(std::launch::async, [&] { return call("postwebmethods"); });
  ASSERT_TRUE(WaitUntil([&] { return rest_.waitingCallers() == 1; }));
  rest_.StopCalls();
  ASSERT_EQ(first.wait_for(kPrompt), std::future_status::ready);
  ASSERT_EQ(second.wait_for(kPrompt), std::future_status::ready);
  EXPECT_FALSE(TRestPadrao::IsValidResponse(first.get()));
  EXPECT_EQ(TRestPadrao::GetResult(second.get()),
            std::string("error: (postwebmethods) REST request failed: ") + kParada + "|");
  EXPECT_EQ(silent_.accepted(), 1u);
}

// What the central operations make of a call cut off by the stop: nothing taken for an answer,
// the switches of the web log unchanged, the failure in the log as what it is.
TEST_F(StopTest, OperationsCutOffByTheStopChangeNothing) {
  instalacao_.Weblog = true;
  instalacao_.LogExtenso = true;
  StopDuring([&] {
    rest_.VerificaLogWeb(instalacao_);
    return std::string();
  });
  EXPECT_TRUE(instalacao_.Weblog.load());
  EXPECT_TRUE(instalacao_.LogExtenso.load());

  EXPECT_TRUE(rest_.GetWebMethods("1").empty());
  EXPECT_NE(LogText().find(std::string("REST request failed: ") + kParada), std::string::npos);
}

class WebLogStopTest : public StopTest {
 protected:
  void SetUp() override {
    StopTest::SetUp();
    instalacao_.Weblog = true;
  }
};

TEST_F(WebLogStopTest, StopDoesNotWaitForTheSendersHangingCall) {
  WebLogSender sender(rest_);
  sender.GravaLogWeb("linha sem resposta");
  ASSERT_TRUE(silent_.waitAccepted(1));
  rest_.StopCalls();
  auto stopping = std::async(std::launch::async, [&] { sender.Stop(); });
  ASSERT_EQ(stopping.wait_for(kPrompt), std::future_status::ready);
  EXPECT_EQ(sender.counters().sent, 1u);  // the call was made, and ended by the stop
  EXPECT_EQ(silent_.accepted(), 1u);

  sender.GravaLogWeb("depois da parada");
  EXPECT_EQ(sender.counters().dropped, 1u);
}

TEST_F(WebLogStopTest, AStoppedEngineTakesNoMoreLines) {
  WebLogSender sender(rest_);
  rest_.StopCalls();
  sender.GravaLogWeb("linha");
  sender.GravaLogWebErro("erro", 3);
  const WebLogSender::Counters counters = sender.counters();
  EXPECT_EQ(counters.accepted, 0u);
  EXPECT_EQ(counters.dropped, 2u);
}

}  // namespace
}  // namespace central_test
