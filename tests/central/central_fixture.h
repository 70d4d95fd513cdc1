#pragma once
// Shared set-up of the central-service tests: a fake central service the module points at, a
// fixed clock (so dates sent and log files are known), a temporary application folder for the
// log files, and everything process-wide restored after each test.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include "central/rest_padrao.h"
#include "core/app_folder.h"
#include "core/clock.h"
#include "core/server_info.h"
#include "logging/log.h"
#include "support/context_guard.h"
#include "support/test_installation.h"
#include "support/fake_central.h"
#include "support/scoped_temp_folder.h"
#include "util/datetime.h"

using namespace velmora::util;
using namespace velmora::core;
using namespace velmora::logging;
using namespace velmora::database;
using namespace velmora::central;

namespace central_test {

using Reply = FakeCentral::Reply;
using namespace std::chrono_literals;

// 5 March 2024, 08:15:00.
inline TDateTime FixedNow() {
  TDateTime value = 0;
  TryEncodeDateTime(DateTimeParts{2024, 3, 5, 8, 15, 0, 0}, value);
  return value;
}
inline constexpr const char* kFixedStamp = "2024-03-05 08:15:00";
inline constexpr const char* kFixedDay = "2024-03-05";
inline constexpr const char* kFixedDisplay = "05/03/2024 08:15:00";

// Waits for a condition that another thread makes true; bounded, never a fixed sleep.
template <typename Pred>
bool WaitUntil(Pred pred, std::chrono::milliseconds bound = FakeCentral::kBound) {
  const auto deadline = std::chrono::steady_clock::now() + bound;
  while (!pred()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::yield();
  }
  return true;
}

class CentralTest : public ::testing::Test {
 protected:
  void SetUp() override {
    temp_.emplace();
    folder_ = temp_->path();
    SetApplicationFolder(temp_->str());
    SetNowProvider(&FixedNow);
    central_.pointAt(rest_);
    rest_.Retry = 0;
    rest_.Timeout = 5000;
    instalacao_.CNPJ = "12345678000190";
    instalacao_.SiglaApp = "S01";
    instalacao_.VerApp = 1711;
    instalacao_.AgentUser = "ServerProdutos 1711 - Loja Teste";
    instalacao_.Weblog = false;
    instalacao_.LogExtenso = false;
    instalacao_.LogThreshold = 0;
  }

  void TearDown() override { temp_.reset(); }

  // The service log of the fixed day; empty when nothing was written.
  std::string LogText() const {
    try {
      return LeLogData(FixedNow());
    } catch (const std::exception&) {
      return "";
    }
  }

  // A body-form call as the central operations make it: POST of params to <json base>/<f>/.
  boost::json::array Call(const std::string& function, int waiting = 0, int pRetry = -1) {
    const boost::json::value params = boost::json::object{{"par1", "x"}};
    return rest_.ExecutaComandoRest(central_.jsonBase(), function, &params, "", "", waiting,
                                    nullptr, 0, pRetry, "");
  }

  ContextGuard guard_;
  TestInstallation instalacao_;
  FakeCentral central_;
  TRestPadrao rest_{instalacao_};
  std::optional<ScopedTempFolder> temp_;
  std::filesystem::path folder_;
};

}  // namespace central_test
