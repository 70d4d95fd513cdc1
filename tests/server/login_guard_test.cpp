// Refused logins on a clock the test moves: when delays start, how they grow and stop, what a
// right password from the guessing address gets, how the log lines are capped and summed up,
// and how much the tables keep.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "core/app_folder.h"
#include "http/login_guard.h"
#include "logging/log.h"
#include "support/context_guard.h"
#include "support/scoped_temp_folder.h"
#include "util/datetime.h"

using namespace velmora::util;
using namespace velmora::core;
using namespace velmora::logging;
using namespace velmora::database;
using namespace velmora::http;

namespace {

using std::chrono::milliseconds;
using namespace std::chrono_literals;

class LoginGuardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetApplicationFolder(folder_.str());
    SetExecutableName("velmora01");
    settings_.free_failures = 3;
    settings_.first_delay_ms = 250;
    settings_.max_delay_ms = 2000;
    settings_.log_lines_per_second = 2;
    guard_.SetSettings(settings_);
  }

  // The messages of today's log, without their stamps ("dd/mm/yy hh:mm:ss - ").
  static constexpr size_t kStamp = 20;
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
      lines.push_back(text.substr(start + kStamp, end - start - kStamp));
    return lines;
  }

  ScopedTempFolder folder_;
  ContextGuard context_;
  LoginGuard::Clock::time_point now_ = LoginGuard::Clock::time_point(24h);
  LoginGuardSettings settings_;
  LoginGuard guard_{[this] { return now_; }};
};

TEST_F(LoginGuardTest, DelaysGrowPastTheFreeFailuresUpToTheCapAndEndWithTheMinute) {
  std::vector<milliseconds> delays;
  for (int i = 0; i < 8; ++i) delays.push_back(guard_.Refused("admin", "10.0.0.1"));
  EXPECT_EQ(delays,
            (std::vector<milliseconds>{0ms, 0ms, 0ms, 250ms, 500ms, 1000ms, 2000ms, 2000ms}));
  EXPECT_EQ(guard_.Refusals().Value(), 8u);
  EXPECT_EQ(guard_.Delayed().Value(), 5u);

  // The right password: held from the guessing address, at once from anywhere else.
  EXPECT_EQ(guard_.Accepted("10.0.0.1"), 2000ms);
  EXPECT_EQ(guard_.Accepted("10.0.0.2"), 0ms);

  // The account is being guessed from everywhere: a wrong password from a new address is slowed
  // as well; one for another account from there is not.
  EXPECT_EQ(guard_.Refused("admin", "10.0.0.3"), 2000ms);
  EXPECT_EQ(guard_.Refused("app", "10.0.0.4"), 0ms);

  now_ += 61s;
  EXPECT_EQ(guard_.Refused("admin", "10.0.0.1"), 0ms);
  EXPECT_EQ(guard_.Accepted("10.0.0.1"), 0ms);
}

TEST_F(LoginGuardTest, NoDelaysWhenTurnedOff) {
  settings_.first_delay_ms = 0;
  guard_.SetSettings(settings_);
  for (int i = 0; i < 20; ++i) EXPECT_EQ(guard_.Refused("admin", "10.0.0.1"), 0ms);
  EXPECT_EQ(guard_.Refusals().Value(), 20u);
  EXPECT_EQ(guard_.Delayed().Value(), 0u);
}

TEST_F(LoginGuardTest, LogLinesAreCappedEachSecondAndTheRestSummedUp) {
  for (int i = 0; i < 5; ++i) guard_.Refused("u" + std::to_string(i), "10.0.0.9");
  guard_.FlushLog();  // the second is not over: nothing yet
  EXPECT_EQ(LogLines(), (std::vector<std::string>{
                            "Login recusado: usuário \"u0\" de 10.0.0.9.",
                            "Login recusado: usuário \"u1\" de 10.0.0.9.",
                        }));
  now_ += 1s;
  guard_.FlushLog();
  guard_.FlushLog();  // once only
  now_ += 10ms;
  guard_.Refused("u5\n", "10.0.0.9");
  EXPECT_EQ(LogLines(), (std::vector<std::string>{
                            "Login recusado: usuário \"u0\" de 10.0.0.9.",
                            "Login recusado: usuário \"u1\" de 10.0.0.9.",
                            "Login recusado: mais 3 tentativa(s) recusada(s) no mesmo segundo, não "
                            "registrada(s) uma a uma.",
                            "Login recusado: usuário \"u5\\n\" de 10.0.0.9.",
                        }));
}

TEST_F(LoginGuardTest, TablesStayWithinTheirBound) {
  settings_.max_tracked = 100;
  guard_.SetSettings(settings_);
  for (int i = 0; i < 5000; ++i) {
    guard_.Refused("u" + std::to_string(i), "10.1." + std::to_string(i));
    ASSERT_LE(guard_.Tracked(), 200u);
  }
  // Forgotten entries count again from nothing; live ones are still counted.
  settings_.max_tracked = 10000;
  guard_.SetSettings(settings_);
  for (int i = 0; i < 4; ++i) guard_.Refused("admin", "10.0.0.1");
  EXPECT_EQ(guard_.Refused("admin", "10.0.0.1"), 500ms);
}

}  // namespace
