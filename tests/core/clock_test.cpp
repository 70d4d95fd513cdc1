// POSIX zone rules through TZ; the Windows build reads its zone elsewhere.
#ifndef _WIN32
#include <gtest/gtest.h>
#include <stdlib.h>

#include <ctime>
#include <string>

#include "core/clock.h"

using namespace velmora::util;
using namespace velmora::core;

namespace {

// Sets TZ for the scope (a zone given by its rule, which needs no zone files).
class ZoneScope {
 public:
  explicit ZoneScope(const char* zone) {
    if (const char* old = getenv("TZ")) saved_ = old, hadZone_ = true;
    setenv("TZ", zone, 1);
    tzset();
  }
  ~ZoneScope() {
    if (hadZone_) {
      setenv("TZ", saved_.c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }

 private:
  std::string saved_;
  bool hadZone_ = false;
};

std::tm Direct(std::time_t t) {
  std::tm tm{};
  localtime_r(&t, &tm);
  return tm;
}

}  // namespace

// Every second around the changes of a zone with summer time (São Paulo's rule until 2019:
// forward at 00:00 on the first Sunday of November, back at 00:00 on the third Sunday of
// February) and one with a half-hour offset reads as the system's own conversion.
TEST(LocalTime, AgreesWithTheSystemAcrossOffsetChanges) {
  struct Case {
    const char* zone;
    std::time_t around;
  } const cases[] = {
      {"BRT3BRST,M11.1.0/0,M2.3.0/0", 1541300400},  // 2018-11-04 03:00 UTC: clocks go forward
      {"BRT3BRST,M11.1.0/0,M2.3.0/0", 1550368800},  // 2019-02-17 02:00 UTC: clocks go back
      {"IST-5:30", 1700000000},
  };
  for (const auto& c : cases) {
    ZoneScope zone(c.zone);
    for (std::time_t t = c.around - 130; t <= c.around + 130; ++t) {
      const std::tm a = LocalTime(t), b = Direct(t);
      ASSERT_EQ(std::mktime(const_cast<std::tm*>(&b)), t);
      ASSERT_TRUE(a.tm_year == b.tm_year && a.tm_mon == b.tm_mon && a.tm_mday == b.tm_mday &&
                  a.tm_hour == b.tm_hour && a.tm_min == b.tm_min && a.tm_sec == b.tm_sec &&
                  a.tm_isdst == b.tm_isdst)
          << c.zone << " at " << t;
    }
  }
}
#endif
