#pragma once
// A temporary application folder, a clock the test sets, a recording web-log sink, and the log
// switches at their start values in every test (everything process-wide restored after it).
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "core/app_folder.h"
#include "core/clock.h"
#include "core/server_info.h"
#include "logging/log.h"
#include "support/context_guard.h"
#include "support/test_installation.h"
#include "support/scoped_temp_folder.h"
#include "util/datetime.h"

using namespace velmora::util;
using namespace velmora::core;
using namespace velmora::logging;
using namespace velmora::database;

class RecordingSink : public WebLogSink {
 public:
  void GravaLogWeb(const std::string& message) override {
    std::lock_guard lock(mutex_);
    lines_.push_back(message);
  }
  void GravaLogWebErro(const std::string& message, int count) override {
    std::lock_guard lock(mutex_);
    errors_.emplace_back(message, count);
  }
  std::vector<std::string> lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
  }
  std::vector<std::pair<std::string, int>> errors() const {
    std::lock_guard lock(mutex_);
    return errors_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
  std::vector<std::pair<std::string, int>> errors_;
};

class LogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetApplicationFolder(folder_.str());
    SetExecutableName("velmora01");
    SetClock(2024, 12, 15, 8, 3, 7);
    SetNowProvider(&FakeNow);
    ResetSwitches();
    SetWebLogSink(&sink_);
  }

  void ResetSwitches() {
    instalacao_.LogExtenso = false;
    instalacao_.Weblog = false;
    instalacao_.LogThreshold = 0;
    instalacao_.LogDisp = false;
  }

  static void SetClock(int y, int mo, int d, int h, int mi, int s) {
    DateTimeParts p;
    p.year = y;
    p.month = mo;
    p.day = d;
    p.hour = h;
    p.minute = mi;
    p.second = s;
    TDateTime v = 0;
    ASSERT_TRUE(TryEncodeDateTime(p, v));
    clock_.store(v);
  }
  static TDateTime FakeNow() { return clock_.load(); }

  // Contents of a file below the application folder ("" when missing).
  std::string File(const std::string& relative) const { return folder_.Read(relative); }

  ScopedTempFolder folder_;
  RecordingSink sink_;
  ContextGuard guard_;
  TestInstallation instalacao_;  // the switches the logger reads
  static inline std::atomic<TDateTime> clock_{0.0};
};
