#pragma once
// Refused logins: each one is logged (with a cap on lines per second), counted, and, once an
// account or an address has failed a few times within a minute, its further attempts are
// answered only after a delay that grows with every failure. The delay is the connection's to
// apply (a timer, no worker waits); this class only decides it.
//
// A right password is never slowed by failures of its account made elsewhere: it is held only
// when its own address is being slowed, so that an address that guesses cannot tell a right
// guess by its quick answer.
//
// Thread rules: every member may be called from any thread; one mutex guards the tables and
// is never held while logging.
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

#include "util/metrics.h"

namespace velmora::http {
struct LoginGuardSettings {
  // Failures within a minute, for one account or from one address, answered without delay.
  int free_failures = 5;
  // Delay of the first failure past those; each further one doubles it, up to max_delay_ms.
  // 0 turns the delays off (refusals are still logged and counted).
  int64_t first_delay_ms = 250;
  int64_t max_delay_ms = 4000;
  // Entries kept per table (accounts, addresses); past it the oldest are forgotten.
  size_t max_tracked = 10000;
  // Refusals logged one by one in a second; the others are summed up in one line.
  int log_lines_per_second = 5;
};

class LoginGuard {
 public:
  using Clock = std::chrono::steady_clock;
  using Now = std::function<Clock::time_point()>;

  explicit LoginGuard(Now now = nullptr);
  LoginGuard(const LoginGuard&) = delete;
  LoginGuard& operator=(const LoginGuard&) = delete;

  void SetSettings(const LoginGuardSettings& settings);
  LoginGuardSettings Settings() const;

  // A refused login of `user` from `address`: logged, counted, and the delay before its answer.
  std::chrono::milliseconds Refused(std::string_view user, std::string_view address);
  // The delay before the answer to an accepted login from `address` (0 unless that address is
  // being slowed).
  std::chrono::milliseconds Accepted(std::string_view address);

  // Writes the line that sums up the refusals not logged one by one, once their second is
  // over (the server's one-second timer calls it; a later refusal does too).
  void FlushLog();

  // Refused logins, and those of them (and accepted ones) answered after a delay.
  const util::MetricCounter& Refusals() const { return refusals_; }
  const util::MetricCounter& Delayed() const { return delayed_; }
  // Entries in the tables now (accounts + addresses).
  size_t Tracked() const;

 private:
  struct Failures {
    Clock::time_point windowStart;
    int count = 0;
  };
  using Table = std::unordered_map<std::string, Failures>;

  // Counts one failure of the key and returns the failures in its current minute.
  int CountFailure(Table& table, std::string_view key, Clock::time_point now);
  int FailuresOf(const Table& table, std::string_view key, Clock::time_point now) const;
  std::chrono::milliseconds DelayFor(int failures) const;
  // The summary line due at `now`, if any (under the mutex; written by the caller).
  std::string TakeSummaryLocked(Clock::time_point now);

  const Now now_;
  mutable std::mutex mutex_;
  LoginGuardSettings settings_;
  Table accounts_;
  Table addresses_;
  Clock::time_point logSecond_{};
  int loggedThisSecond_ = 0;
  uint64_t unlogged_ = 0;
  util::MetricCounter refusals_;
  util::MetricCounter delayed_;
};

}  // namespace velmora::http
