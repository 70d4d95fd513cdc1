#include "core/clock.h"

#include <chrono>
#include <ctime>

#include "core/context.h"

namespace velmora::core {

using namespace velmora::util;

namespace {

std::tm LocalTimeUncached(std::time_t t) {
  std::tm tm{};
#ifdef _WIN32
  localtime_s(&tm, &t);
#else
  localtime_r(&t, &tm);
#endif
  return tm;
}

}  // namespace

// The conversion (a lock and the zone's rules) is done once a minute per thread: zone offsets
// change only at whole minutes, so within a minute the local time moves with the seconds. A zone
// whose minutes do not start at second 0 (leap seconds, old local mean times) is converted every
// time.
std::tm LocalTime(std::time_t t) {
  thread_local std::time_t cachedMinute = -1;
  thread_local std::tm cached{};
  const std::time_t minute = t - ((t % 60) + 60) % 60;
  if (minute != cachedMinute) {
    cached = LocalTimeUncached(minute);
    cachedMinute = cached.tm_sec == 0 ? minute : -1;
    if (cachedMinute < 0) return LocalTimeUncached(t);
  }
  std::tm tm = cached;
  tm.tm_sec = static_cast<int>(t - minute);
  return tm;
}

TDateTime Now() {
  if (const NowProvider provider = CurrentContext().Clock()) return provider();
  using namespace std::chrono;
  const auto now = system_clock::now();
  const std::time_t t = system_clock::to_time_t(now);
  std::tm tm = LocalTime(t);
  DateTimeParts p;
  p.year = tm.tm_year + 1900;
  p.month = tm.tm_mon + 1;
  p.day = tm.tm_mday;
  p.hour = tm.tm_hour;
  p.minute = tm.tm_min;
  p.second = tm.tm_sec > 59 ? 59 : tm.tm_sec;  // leap second
  p.millisecond =
      static_cast<int>(duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000);
  TDateTime v = 0;
  TryEncodeDateTime(p, v);
  return v;
}

int CurrentYear() { return DecodeDateTime(Now()).year; }

void SetNowProvider(NowProvider provider) { CurrentContext().SetClock(provider); }

SteadyTime SteadyNow() {
  if (MonotonicClock* clock = CurrentContext().Steady()) return clock->Now();
  return std::chrono::steady_clock::now();
}

bool WaitUntilSteady(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                     SteadyTime deadline, const std::function<bool()>& done) {
  if (MonotonicClock* clock = CurrentContext().Steady())
    return clock->WaitUntil(lock, cv, deadline, done);
  return cv.wait_until(lock, deadline, done);
}

}  // namespace velmora::core
