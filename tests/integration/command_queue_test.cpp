// The server command table, forced commands and the command timer's tick.
#include <functional>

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

struct CommandCase {
  const char* name;
  std::vector<std::string> commands;  // forced in order
  std::function<void(TServerPadrao&, TRestPadrao&)> check;
};

class CommandTableTest : public PadraoServerTest,
                         public ::testing::WithParamInterface<CommandCase> {};

TEST_P(CommandTableTest, ForcedCommandHasItsEffect) {
  Configure();
  for (const char* name : {"TPalvo", "TTirsa", "TForjaxx", "TBrevizo"})
    server->DSServer1().Classes().Register(MakeFacadePadraoClass(name, *server));
  for (const auto& command : GetParam().commands) server->ForceCommand(command);
  GetParam().check(*server, rest);
}

std::vector<std::string> ClassNames(TServerPadrao& s) { return s.DSServer1().Classes().Names(); }

const CommandCase kCommands[] = {
    {"PauseLowerCase",
     {"pause"},
     [](TServerPadrao& s, TRestPadrao&) { EXPECT_TRUE(s.PAUSED.load()); }},
    {"PauseTwice",
     {"PAUSE", "PAUSE"},
     [](TServerPadrao& s, TRestPadrao&) { EXPECT_FALSE(s.PAUSED.load()); }},
    {"SaveLogLowerCaseDoesNothing",
     {"savelog_T"},
     [](TServerPadrao& s, TRestPadrao&) { EXPECT_FALSE(s.Switches.Weblog.load()); }},
    {"SaveLogOn",
     {"SAVELOG_T"},
     [](TServerPadrao& s, TRestPadrao&) { EXPECT_TRUE(s.Switches.Weblog.load()); }},
    {"SaveLogOnThenOff",
     {"SAVELOG_T", "SAVELOG_F"},
     [](TServerPadrao& s, TRestPadrao&) { EXPECT_FALSE(s.Switches.Weblog.load()); }},
    {"SaveLogOtherArgument",
     {"SAVELOG_T", "SAVELOG_X"},
     [](TServerPadrao& s, TRestPadrao&) { EXPECT_TRUE(s.Switches.Weblog.load()); }},
    {"ExtendLogOn",
     {"EXTENDLOG_T"},
     [](TServerPadrao& s, TRestPadrao&) { EXPECT_TRUE(s.Switches.LogExtenso.load()); }},
    {"ExtendLogLowerArgument",
     {"EXTENDLOG_t"},
     [](TServerPadrao& s, TRestPadrao&) { EXPECT_FALSE(s.Switches.LogExtenso.load()); }},
    {"ThresholdNumber",
     {"LOGTHRESHOLD_5"},
     [](TServerPadrao& s, TRestPadrao&) { EXPECT_EQ(s.Switches.LogThreshold, 5); }},
    {"ThresholdNotANumber",
     {"LOGTHRESHOLD_7", "LOGTHRESHOLD_x"},
     [](TServerPadrao& s, TRestPadrao&) { EXPECT_EQ(s.Switches.LogThreshold, 0); }},
    {"ThresholdLeadingDigits",
     {"logthreshold_12a"},
     [](TServerPadrao& s, TRestPadrao&) { EXPECT_EQ(s.Switches.LogThreshold, 12); }},
    {"ThresholdNegative",
     {"LOGTHRESHOLD_-3"},
     [](TServerPadrao& s, TRestPadrao&) { EXPECT_EQ(s.Switches.LogThreshold, -3); }},
    {"TimeoutDollarHex",
     {"TIMEOUT_$1F4"},
     [](TServerPadrao&, TRestPadrao& r) { EXPECT_EQ(r.Timeout, 500); }},
    {"TimeoutZeroXHex",
     {"TIMEOUT_0x10"},
     [](TServerPadrao&, TRestPadrao& r) { EXPECT_EQ(r.Timeout, 16); }},
    {"RetryDecimal", {"RETRY_4"}, [](TServerPadrao&, TRestPadrao& r) { EXPECT_EQ(r.Retry, 4); }},
    {"DropOneClass",
     {"DROPCLASS_TTirsa"},
     [](TServerPadrao& s, TRestPadrao&) {
       EXPECT_EQ(ClassNames(s),
                 (std::vector<std::string>{"TFacadePadrao", "TPalvo", "TForjaxx", "TBrevizo"}));
     }},
    {"DropAllLowerCase",
     {"DROPCLASS_all"},
     [](TServerPadrao& s, TRestPadrao&) {
       EXPECT_EQ(ClassNames(s), (std::vector<std::string>{"TFacadePadrao"}));
     }},
    {"UnknownCommand",
     {"FLY_AWAY"},
     [](TServerPadrao& s, TRestPadrao&) {
       EXPECT_TRUE(s.DSServer1().Running());
       EXPECT_FALSE(s.PAUSED.load());
       EXPECT_EQ(ClassNames(s).size(), 5u);
     }},
    {"Stop",
     {"stop"},
     [](TServerPadrao& s, TRestPadrao&) { EXPECT_FALSE(s.DSServer1().Running()); }},
    {"CloseAll",
     {"CLOSEALL"},
     [](TServerPadrao& s, TRestPadrao&) { EXPECT_EQ(s.DSServer1().Sessions().Count(), 0u); }},
    {"InvalidSendLogDateFailsQuietly",
     {"SENDLOG_31/02/24"},
     [](TServerPadrao& s, TRestPadrao&) { EXPECT_TRUE(s.DSServer1().Running()); }},
};

INSTANTIATE_TEST_SUITE_P(Commands, CommandTableTest, ::testing::ValuesIn(kCommands),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(PadraoServerTest, TimerExecutesOneQueuedCommandPerTick) {
  Configure();
  server->QueueCommand("LOGTHRESHOLD_1");
  server->QueueCommand("LOGTHRESHOLD_2");
  server->QueueCommand("PAUSE");
  server->tmServerTimer();
  EXPECT_EQ(server->Switches.LogThreshold, 1);
  EXPECT_EQ(server->QueuedCommands().size(), 2u);
  EXPECT_TRUE(server->TimerEnabled());
  server->tmServerTimer();
  EXPECT_EQ(server->Switches.LogThreshold, 2);
  EXPECT_FALSE(server->PAUSED.load());
  server->tmServerTimer();
  EXPECT_TRUE(server->PAUSED.load());
  EXPECT_TRUE(server->QueuedCommands().empty());
}

TEST_F(PadraoServerTest, FailingCommandIsDroppedAndTheNextTickGoesOn) {
  Configure();
  server->QueueCommand("SENDLOG_99/99/99");
  server->QueueCommand("RETRY_6");
  server->tmServerTimer();
  EXPECT_EQ(server->QueuedCommands(), std::vector<std::string>{"RETRY_6"});
  EXPECT_TRUE(server->TimerEnabled());
  server->tmServerTimer();
  EXPECT_EQ(rest.Retry, 6);
}

TEST_F(PadraoServerTest, StopLeavesTheRestOfTheQueueUntilTheNextConfiguration) {
  Configure();
  server->QueueCommand("STOP");
  server->QueueCommand("LOGTHRESHOLD_8");
  server->tmServerTimer();
  EXPECT_FALSE(server->DSServer1().Running());
  server->tmServerTimer();  // server down: the tick stops and the timer stays off
  EXPECT_FALSE(server->TimerEnabled());
  EXPECT_EQ(server->Switches.LogThreshold, 0);
  EXPECT_EQ(server->QueuedCommands(), std::vector<std::string>{"LOGTHRESHOLD_8"});
  // Forced commands still work while stopped.
  server->ForceCommand("LOGTHRESHOLD_3");
  EXPECT_EQ(server->Switches.LogThreshold, 3);
  server->SetConfiguration(false);
  EXPECT_TRUE(server->QueuedCommands().empty());
}

TEST_F(PadraoServerTest, PastTheSessionLimitTheLeastRecentlyUsedAreEnded) {
  Configure();
  auto& sessions = server->DSServer1().Sessions();
  EXPECT_EQ(sessions.Limit(), 100u);
  std::vector<std::shared_ptr<Session>> opened;
  for (int i = 0; i < 100; ++i) opened.push_back(sessions.Open("u", {"user"}));
  server->tmServerTimer();
  EXPECT_EQ(sessions.Count(), 100u);

  // The first session is used again, the second is running a request: neither is the least
  // recently used one that goes.
  auto waitForClock = [&](const std::shared_ptr<Session>& after) {
    ASSERT_TRUE(WaitFor([&] { return Session::Clock::now() > after->LastActivity(); }));
  };
  waitForClock(opened.back());
  opened[0]->Touch();
  SessionRequestScope busy(opened[1].get());
  waitForClock(opened[0]);
  for (int i = 0; i < 3; ++i) sessions.Open("v", {"user"});
  server->tmServerTimer();
  EXPECT_EQ(sessions.Count(), 100u);
  EXPECT_FALSE(opened[0]->Terminated());
  EXPECT_FALSE(opened[1]->Terminated());
  EXPECT_FALSE(opened.back()->Terminated());
  size_t ended = 0;
  for (size_t i = 2; i < opened.size(); ++i) {
    if (!opened[i]->Terminated()) continue;
    ++ended;
    for (const auto& kept : sessions.List()) {
      if (kept != opened[1]) {
        EXPECT_LE(opened[i]->LastActivity(), kept->LastActivity()) << i;
      }
    }
  }
  EXPECT_EQ(ended, 3u);

  sessions.SetLimit(10);
  server->tmServerTimer();
  EXPECT_EQ(sessions.Count(), 10u);
  EXPECT_FALSE(opened[1]->Terminated());
}

TEST_F(PadraoServerTest, TickWithoutConfiguredNameStopsTheServer) {
  Configure();
  server->SERVER_NAME.clear();
  server->tmServerTimer();
  EXPECT_FALSE(server->DSServer1().Running());
}

TEST_F(PadraoServerTest, RestartReconfiguresFromTheCentralOnItsNewPort) {
  Configure();
  const uint16_t oldPort = Port();
  const uint16_t newPort = FakeCentral::closedPort();
  json::object config = ServerConfig(R"([CONFIG]{"LogThreshold":4})");
  config["port"] = newPort;
  AnswerCentral(config);
  server->QueueCommand("RESTART");
  server->QueueCommand("LOGTHRESHOLD_9");  // emptied by the configuration
  server->tmServerTimer();
  EXPECT_EQ(Port(), newPort);
  EXPECT_NE(Port(), oldPort);
  EXPECT_EQ(server->Switches.LogThreshold, 4);
  EXPECT_TRUE(server->QueuedCommands().empty());
  EXPECT_TRUE(server->TimerEnabled());
  EXPECT_EQ(central.count("serverconfig"), 2u);
  EXPECT_EQ(App().Get(RestPath("TFacadePadrao", "EchoString", {"x"})).status, 200);
}

TEST_F(PadraoServerTest, FailedRestartLeavesTheTimerOffAndForcedRestartRecovers) {
  Configure();
  central.answer("serverconfig", R::Error("fora do ar"));
  server->QueueCommand("RESTART");
  server->tmServerTimer();
  EXPECT_FALSE(server->TimerEnabled());
  EXPECT_FALSE(server->DSServer1().Running());
  AnswerCentral();
  server->ForceCommand("RESTART");
  EXPECT_TRUE(server->TimerEnabled());
  EXPECT_TRUE(server->DSServer1().Running());
}

TEST_F(PadraoServerTest, ForceCloseAllEndsSessionsAndStartsAStoppedServer) {
  Configure();
  server->ForceCloseAllPause = std::chrono::milliseconds(10);
  server->DSServer1().Sessions().Open("u", {"user"});
  server->ForceCommand("STOP");
  ASSERT_FALSE(server->DSServer1().Running());
  server->ForceCommand("FORCECLOSEALL");
  EXPECT_TRUE(server->DSServer1().Running());
  EXPECT_EQ(server->DSServer1().Sessions().Count(), 0u);
}

TEST_F(PadraoServerTest, SendLogSendsThatDaysServiceLogToTheCentral) {
  Configure();
  GravaLog("linha do dia para a central");
  for (const char* formato : {"dd/mm/yy", "dd/mm/yyyy"}) {
    SCOPED_TRACE(formato);
    server->Switches.Weblog = true;
    central.clearRequests();
    server->ForceCommand("SENDLOG_" + FormatDateTimePattern(formato, Now()));
    ASSERT_EQ(central.count("weblogdia"), 1u);
    const auto envio = central.last("weblogdia");
    EXPECT_EQ(envio.par(1), "12345678000190");
    EXPECT_EQ(envio.par(2), "S01");
    EXPECT_EQ(envio.par(3), FormatDateTimePattern("yyyy-mm-dd", Now()));
    EXPECT_NE(envio.par(4).find("linha do dia para a central"), std::string::npos) << envio.par(4);
    EXPECT_FALSE(server->Switches.Weblog.load());
  }
}

TEST_F(PadraoServerTest, VerLogWebAsksTheCentralForTheLogSwitches) {
  Configure();
  central.answer("weblogconfig",
                 R::Json(json::array{json::object{{"chk_ativo", "T"}, {"chk_log_ext", "T"}}}));
  server->ForceCommand("VERLOGWEB");
  EXPECT_TRUE(server->Switches.Weblog.load());
  EXPECT_TRUE(server->Switches.LogExtenso.load());
}

}  // namespace
}  // namespace padrao_test
