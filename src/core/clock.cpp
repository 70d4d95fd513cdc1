#include "core/clock.h"

#include <chrono>
#include <ctime>

#include "core/context.h"

TDateTime Now() {
  if (const NowProvider provider = CurrentContext().Clock()) return provider();
  using namespace std::chrono;
  const auto now = system_clock::now();
  const std::time_t t = system_clock::to_time_t(now);
  std::tm tm{};
#ifdef _WIN32
  localtime_s(&tm, &t);
#else
  localtime_r(&t, &tm);
#endif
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
