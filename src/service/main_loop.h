#pragma once
// The main thread's loop: the service's one-second timers (tmServer, tmService), run on this
// thread one after the other, never overlapping.
//
// Each timer is re-armed when its tick ends: its next tick comes one interval after the end of
// the last one. A tick that runs long (a slow central-service call) delays that timer's cadence
// instead of letting the next tick follow early, and a long tick of one timer only makes the
// other's due tick wait, never brings a later one forward. A disabled timer is looked at once an
// interval, so it ticks within an interval of being enabled.
//
// Threads: Run on the main thread; Stop from any thread (also before Run, which then returns at
// once). Timers are added before Run.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <vector>

namespace velmora::service {
class MainLoop {
 public:
  using Clock = std::chrono::steady_clock;

  explicit MainLoop(std::chrono::milliseconds interval = std::chrono::seconds(1))
      : interval_(interval) {}

  // `enabled` is read before each due tick; `tick` runs when it is true. Timers due at the same
  // moment tick in the order they were added.
  void Add(std::function<bool()> enabled, std::function<void()> tick);

  // Runs the timers until Stop.
  void Run();
  void Stop();

 private:
  struct Timer {
    std::function<bool()> enabled;
    std::function<void()> tick;
    Clock::time_point due;
  };
  // Waits until `until` or Stop; false when the loop is to end.
  bool Wait(Clock::time_point until);

  const std::chrono::milliseconds interval_;
  std::vector<Timer> timers_;
  std::mutex mutex_;
  std::condition_variable cv_;
  bool stop_ = false;
};

}  // namespace velmora::service
