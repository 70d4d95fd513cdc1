#include "http/http_date.h"

#include <chrono>
#include <cstdint>

namespace velmora::http {

namespace {

void Two(char* at, unsigned value) {
  at[0] = static_cast<char>('0' + value / 10);
  at[1] = static_cast<char>('0' + value % 10);
}

}  // namespace

std::string_view HttpDate() {
  using namespace std::chrono;
  static constexpr char kDays[] = "SunMonTueWedThuFriSat";
  static constexpr char kMonths[] = "JanFebMarAprMayJunJulAugSepOctNovDec";
  // "Www, DD Mmm YYYY HH:MM:SS GMT": 29 characters. English names whatever the locale.
  thread_local char text[29];
  thread_local int64_t formatted = INT64_MIN;
  const auto now = floor<seconds>(system_clock::now());
  const int64_t second = now.time_since_epoch().count();
  if (second != formatted) {
    formatted = second;
    const auto day = floor<days>(now);
    const year_month_day date{day};
    const hh_mm_ss<seconds> time{now - day};
    const unsigned weekday = std::chrono::weekday{day}.c_encoding();
    const unsigned month = static_cast<unsigned>(date.month());
    const int year = static_cast<int>(date.year());
    text[0] = kDays[weekday * 3];
    text[1] = kDays[weekday * 3 + 1];
    text[2] = kDays[weekday * 3 + 2];
    text[3] = ',';
    text[4] = ' ';
    Two(text + 5, static_cast<unsigned>(date.day()));
    text[7] = ' ';
    text[8] = kMonths[(month - 1) * 3];
    text[9] = kMonths[(month - 1) * 3 + 1];
    text[10] = kMonths[(month - 1) * 3 + 2];
    text[11] = ' ';
    Two(text + 12, static_cast<unsigned>(year / 100 % 100));
    Two(text + 14, static_cast<unsigned>(year % 100));
    text[16] = ' ';
    Two(text + 17, static_cast<unsigned>(time.hours().count()));
    text[19] = ':';
    Two(text + 20, static_cast<unsigned>(time.minutes().count()));
    text[22] = ':';
    Two(text + 23, static_cast<unsigned>(time.seconds().count()));
    text[25] = ' ';
    text[26] = 'G';
    text[27] = 'M';
    text[28] = 'T';
  }
  return {text, sizeof text};
}

}  // namespace velmora::http
