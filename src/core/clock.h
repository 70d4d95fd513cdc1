#pragma once
// The service's clock. Every "now" of the service (log stamps, file names, dates written to the
// databases, the timers' cadence) is read here, so that tests can set the time.
#include <chrono>
#include <condition_variable>
#include <ctime>
#include <functional>
#include <mutex>

#include "util/datetime.h"

namespace velmora::core {
// The local wall-clock time now, or the context's clock when one is installed.
util::TDateTime Now();
// The broken-down local time of `t` (localtime_r), converted once a minute per thread.
std::tm LocalTime(std::time_t t);
// The year of Now().
int CurrentYear();

// A replacement clock (tests write just before and after midnight, on fixed days); nullptr
// restores the system clock. May be swapped while other threads read the time.
using NowProvider = util::TDateTime (*)();
void SetNowProvider(NowProvider provider);

// The monotonic clock time-outs, pauses and expiries are measured on (not the transport's
// socket timers, which stay on the steady clock). A replacement lets tests move time on
// instead of waiting for it.
using SteadyTime = std::chrono::steady_clock::time_point;

class MonotonicClock {
 public:
  virtual ~MonotonicClock() = default;
  virtual SteadyTime Now() const = 0;
  // Waits on `cv` (`lock` holds its mutex) until `done()` holds or `deadline` has passed on this
  // clock; the value of `done()` at the end. Any thread.
  virtual bool WaitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                         SteadyTime deadline, const std::function<bool()>& done) = 0;
};

// The context's monotonic clock, or std::chrono::steady_clock when none is installed.
SteadyTime SteadyNow();
bool WaitUntilSteady(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                     SteadyTime deadline, const std::function<bool()>& done);
template <typename Rep, typename Period>
bool WaitForSteady(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                   std::chrono::duration<Rep, Period> pause, const std::function<bool()>& done) {
  return WaitUntilSteady(lock, cv, SteadyNow() + pause, done);
}

}  // namespace velmora::core
