#include "http/login_guard.h"

#include <algorithm>

#include "logging/log.h"

namespace velmora::http {

using namespace velmora::util;
using namespace velmora::core;
using namespace velmora::logging;

namespace {

constexpr auto kWindow = std::chrono::minutes(1);
constexpr auto kLogSecond = std::chrono::seconds(1);
// Longer account names are tracked by their first bytes: the tables' memory stays bounded.
constexpr size_t kMaxKeyBytes = 256;

}  // namespace

LoginGuard::LoginGuard(Now now) : now_(now ? std::move(now) : Now([] { return Clock::now(); })) {}

void LoginGuard::SetSettings(const LoginGuardSettings& settings) {
  std::lock_guard lock(mutex_);
  settings_ = settings;
  settings_.free_failures = std::max(settings_.free_failures, 0);
  settings_.first_delay_ms = std::max<int64_t>(settings_.first_delay_ms, 0);
  settings_.max_delay_ms = std::max(settings_.max_delay_ms, settings_.first_delay_ms);
  settings_.max_tracked = std::max<size_t>(settings_.max_tracked, 1);
  settings_.log_lines_per_second = std::max(settings_.log_lines_per_second, 0);
}

LoginGuardSettings LoginGuard::Settings() const {
  std::lock_guard lock(mutex_);
  return settings_;
}

size_t LoginGuard::Tracked() const {
  std::lock_guard lock(mutex_);
  return accounts_.size() + addresses_.size();
}

int LoginGuard::CountFailure(Table& table, std::string_view key, Clock::time_point now) {
  key = key.substr(0, std::min(key.size(), kMaxKeyBytes));
  auto it = table.find(std::string(key));
  if (it == table.end()) {
    if (table.size() >= settings_.max_tracked) {
      // Entries whose minute is over count nothing any more; when every entry is still live
      // (failures from very many places at once), every other one goes, so that making room
      // costs a constant time per failure on average.
      for (auto e = table.begin(); e != table.end();)
        e = now - e->second.windowStart >= kWindow ? table.erase(e) : std::next(e);
      bool drop = false;
      if (table.size() >= settings_.max_tracked) {
        for (auto e = table.begin(); e != table.end(); drop = !drop)
          e = drop ? table.erase(e) : std::next(e);
      }
    }
    it = table.emplace(std::string(key), Failures{now, 0}).first;
  }
  Failures& f = it->second;
  if (now - f.windowStart >= kWindow) f = Failures{now, 0};
  return ++f.count;
}

int LoginGuard::FailuresOf(const Table& table, std::string_view key, Clock::time_point now) const {
  key = key.substr(0, std::min(key.size(), kMaxKeyBytes));
  auto it = table.find(std::string(key));
  if (it == table.end() || now - it->second.windowStart >= kWindow) return 0;
  return it->second.count;
}

std::chrono::milliseconds LoginGuard::DelayFor(int failures) const {
  if (failures <= settings_.free_failures || settings_.first_delay_ms <= 0)
    return std::chrono::milliseconds(0);
  const int doublings = std::min(failures - settings_.free_failures - 1, 32);
  int64_t delay = settings_.first_delay_ms;
  for (int i = 0; i < doublings && delay < settings_.max_delay_ms; ++i) delay *= 2;
  return std::chrono::milliseconds(std::min(delay, settings_.max_delay_ms));
}

std::string LoginGuard::TakeSummaryLocked(Clock::time_point now) {
  if (unlogged_ == 0 || now - logSecond_ < kLogSecond) return {};
  std::string line = "Login recusado: mais " + std::to_string(unlogged_) +
                     " tentativa(s) recusada(s) no mesmo segundo, não registrada(s) uma a uma.";
  unlogged_ = 0;
  return line;
}

std::chrono::milliseconds LoginGuard::Refused(std::string_view user, std::string_view address) {
  std::string summary;
  bool logIt = false;
  std::chrono::milliseconds delay{0};
  {
    std::lock_guard lock(mutex_);
    const auto now = now_();
    const int failures =
        std::max(CountFailure(accounts_, user, now), CountFailure(addresses_, address, now));
    delay = DelayFor(failures);
    summary = TakeSummaryLocked(now);
    if (now - logSecond_ >= kLogSecond) {
      logSecond_ = now;
      loggedThisSecond_ = 0;
    }
    if (loggedThisSecond_ < settings_.log_lines_per_second) {
      ++loggedThisSecond_;
      logIt = true;
    } else {
      ++unlogged_;
    }
  }
  refusals_.Add();
  if (delay.count() > 0) delayed_.Add();
  if (!summary.empty()) GravaLog(summary);
  // GravaLog escapes both values: neither can break the line.
  if (logIt) {
    std::string line = "Login recusado: usuário \"";
    line += user;
    line += "\" de ";
    line += address;
    line += '.';
    GravaLog(line);
  }
  return delay;
}

std::chrono::milliseconds LoginGuard::Accepted(std::string_view address) {
  std::chrono::milliseconds delay{0};
  {
    std::lock_guard lock(mutex_);
    delay = DelayFor(FailuresOf(addresses_, address, now_()));
  }
  if (delay.count() > 0) delayed_.Add();
  return delay;
}

void LoginGuard::FlushLog() {
  std::string summary;
  {
    std::lock_guard lock(mutex_);
    summary = TakeSummaryLocked(now_());
  }
  if (!summary.empty()) GravaLog(summary);
}

}  // namespace velmora::http
