#include "service/main_loop.h"

#include <algorithm>

namespace velmora::service {

void MainLoop::Add(std::function<bool()> enabled, std::function<void()> tick) {
  timers_.push_back({std::move(enabled), std::move(tick), {}});
}

void MainLoop::Stop() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  cv_.notify_all();
}

bool MainLoop::Wait(Clock::time_point until) {
  std::unique_lock lock(mutex_);
  cv_.wait_until(lock, until, [this] { return stop_; });
  return !stop_;
}

void MainLoop::Run() {
  const Clock::time_point start = Clock::now();
  for (Timer& t : timers_) t.due = start + interval_;
  if (timers_.empty()) {
    Wait(Clock::time_point::max());
    return;
  }
  for (;;) {
    const auto next =
        std::min_element(timers_.begin(), timers_.end(),
                         [](const Timer& a, const Timer& b) { return a.due < b.due; });
    if (!Wait(next->due)) return;
    for (Timer& t : timers_) {
      if (t.due > Clock::now()) continue;
      if (t.enabled()) t.tick();
      t.due = Clock::now() + interval_;  // from the end of this tick
    }
  }
}

}  // namespace velmora::service
