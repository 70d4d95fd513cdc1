#include "util/datetime.h"

#include <chrono>
#include <cmath>
#include <cstdio>

namespace velmora::util {

namespace {

using namespace std::chrono;

constexpr sys_days kEpoch = sys_days{year{1899} / December / 30};
constexpr int64_t kMsPerDay = 86'400'000;
// 01/01/0001 is day -693593 and 31/12/9999 is day 2958465.
constexpr double kMinValue = -693594.0;
constexpr double kMaxValue = 2958466.0;

void Append2(std::string& out, int v) {
  out += static_cast<char>('0' + (v / 10) % 10);
  out += static_cast<char>('0' + v % 10);
}

void Append4(std::string& out, int v) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%04d", v);
  out += buf;
}

}  // namespace

bool TryEncodeDateTime(const DateTimeParts& p, TDateTime& out) {
  if (p.month < 1 || p.month > 12 || p.day < 1 || p.year < 1 || p.year > 9999) return false;
  if (p.hour < 0 || p.hour > 23 || p.minute < 0 || p.minute > 59 || p.second < 0 || p.second > 59 ||
      p.millisecond < 0 || p.millisecond > 999)
    return false;
  year_month_day ymd{year{p.year}, month{static_cast<unsigned>(p.month)},
                     day{static_cast<unsigned>(p.day)}};
  if (!ymd.ok()) return false;
  const double days = static_cast<double>((sys_days{ymd} - kEpoch).count());
  const double ms =
      ((p.hour * 60.0 + p.minute) * 60.0 + p.second) * 1000.0 + static_cast<double>(p.millisecond);
  const double frac = ms / static_cast<double>(kMsPerDay);
  // Before the epoch the fraction still counts forward from midnight of that day.
  out = days >= 0 ? days + frac : days - frac;
  return true;
}

TDateTime EncodeDate(int y, int m, int d) {
  TDateTime v = 0;
  DateTimeParts p;
  p.year = y;
  p.month = m;
  p.day = d;
  return TryEncodeDateTime(p, v) ? v : 0.0;
}

DateTimeParts DecodeDateTime(TDateTime value) {
  DateTimeParts p;
  // Outside 01/01/0001 .. 31/12/9999 (and for NaN) the value is read as the empty date-time.
  if (!(value > kMinValue && value < kMaxValue)) return p;
  // Whole days toward zero, time of day from the absolute fraction.
  double whole = std::trunc(value);
  int64_t ms = std::llround(std::fabs(value - whole) * static_cast<double>(kMsPerDay));
  if (ms >= kMsPerDay) {
    // Rounded up to the next midnight: the next calendar day, also before the epoch, where the
    // time counts forward from the midnight of the day `whole` (-1.75 is 29/12/1899 18:00).
    ms -= kMsPerDay;
    whole += 1;
  }
  const year_month_day ymd{kEpoch + days{static_cast<int64_t>(whole)}};
  p.year = static_cast<int>(ymd.year());
  p.month = static_cast<int>(static_cast<unsigned>(ymd.month()));
  p.day = static_cast<int>(static_cast<unsigned>(ymd.day()));
  p.hour = static_cast<int>(ms / 3'600'000);
  p.minute = static_cast<int>(ms / 60'000 % 60);
  p.second = static_cast<int>(ms / 1000 % 60);
  p.millisecond = static_cast<int>(ms % 1000);
  return p;
}

std::string FormatDateTimePattern(const std::string& pattern, TDateTime value) {
  const DateTimeParts p = DecodeDateTime(value);
  std::string out;
  out.reserve(pattern.size() + 4);
  for (size_t i = 0; i < pattern.size();) {
    auto at = [&](const char* tok) {
      return pattern.compare(i, std::char_traits<char>::length(tok), tok) == 0;
    };
    if (at("yyyy")) {
      Append4(out, p.year);
      i += 4;
    } else if (at("yy")) {
      Append2(out, p.year % 100);
      i += 2;
    } else if (at("mm")) {
      Append2(out, p.month);
      i += 2;
    } else if (at("dd")) {
      Append2(out, p.day);
      i += 2;
    } else if (at("hh")) {
      Append2(out, p.hour);
      i += 2;
    } else if (at("nn")) {
      Append2(out, p.minute);
      i += 2;
    } else if (at("ss")) {
      Append2(out, p.second);
      i += 2;
    } else {
      out += pattern[i];
      ++i;
    }
  }
  return out;
}

std::string FormatDate(TDateTime value) { return FormatDateTimePattern("dd/mm/yyyy", value); }

std::string FormatTime(TDateTime value) { return FormatDateTimePattern("hh:nn:ss", value); }

std::string FormatDateTimeDisplay(TDateTime value) {
  const DateTimeParts p = DecodeDateTime(value);
  if (p.hour == 0 && p.minute == 0 && p.second == 0 && p.millisecond == 0) return FormatDate(value);
  return FormatDateTimePattern("dd/mm/yyyy hh:nn:ss", value);
}

bool TryParseDate(const std::string& text, TDateTime& out) {
  if (text.size() != 10 || text[2] != '/' || text[5] != '/') return false;
  auto digits = [&](size_t pos, size_t n, int& v) {
    v = 0;
    for (size_t i = pos; i < pos + n; ++i) {
      if (text[i] < '0' || text[i] > '9') return false;
      v = v * 10 + (text[i] - '0');
    }
    return true;
  };
  DateTimeParts p;
  if (!digits(0, 2, p.day) || !digits(3, 2, p.month) || !digits(6, 4, p.year)) return false;
  return TryEncodeDateTime(p, out);
}

}  // namespace velmora::util
