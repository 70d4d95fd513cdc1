#pragma once
// A monotonic clock that only moves when told to, installed for the life of the object:
//
//   ManualSteadyClock clock;          // SteadyNow() now reads this clock
//   clock.Advance(std::chrono::seconds(301));
//
// A wait on it that its condition does not end returns at once, with the clock moved on to the
// wait's deadline: pauses and time-outs take no real time, and what they measured is exact.
// Use it only where nothing but the clock would end the wait.
#include <chrono>
#include <mutex>

#include "core/clock.h"
#include "core/context.h"

using namespace velmora::util;
using namespace velmora::core;

class ManualSteadyClock final : public MonotonicClock {
 public:
  ManualSteadyClock() : previous_(CurrentContext().Steady()) { CurrentContext().SetSteady(this); }
  ~ManualSteadyClock() override { CurrentContext().SetSteady(previous_); }
  ManualSteadyClock(const ManualSteadyClock&) = delete;
  ManualSteadyClock& operator=(const ManualSteadyClock&) = delete;

  SteadyTime Now() const override {
    std::lock_guard lock(mutex_);
    return now_;
  }
  void Advance(std::chrono::steady_clock::duration by) {
    std::lock_guard lock(mutex_);
    now_ += by;
  }
  bool WaitUntil(std::unique_lock<std::mutex>&, std::condition_variable&, SteadyTime deadline,
                 const std::function<bool()>& done) override {
    if (done()) return true;
    {
      std::lock_guard lock(mutex_);
      if (now_ < deadline) now_ = deadline;
    }
    return done();
  }

 private:
  MonotonicClock* previous_;
  mutable std::mutex mutex_;
  SteadyTime now_ = SteadyTime{} + std::chrono::hours(1);
};
