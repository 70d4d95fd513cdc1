// Reading command arguments: integers as the platform reads them, short dates.
#include <gtest/gtest.h>

#include <stdexcept>

#include "util/command_text.h"
#include "util/datetime.h"

using namespace velmora::util;

namespace {

TEST(CommandText, IntegersReadLikeThePlatform) {
  struct Case {
    const char* text;
    int32_t value;
    bool whole;
  };
  const Case cases[] = {{"5", 5, true},     {"-12", -12, true},
                        {"+7", 7, true},    {"$1F", 31, true},
                        {"0x10", 16, true}, {"0XfF", 255, true},
                        {"12a", 12, false}, {"x", 0, false},
                        {"", 0, false},     {"99999999999", 2147483647, true},
                        {"1.5", 1, false}};
  for (const auto& c : cases) {
    EXPECT_EQ(LeadingInteger(c.text), c.value) << c.text;
    int32_t out = -99;
    EXPECT_EQ(TryWholeInteger(c.text, out), c.whole) << c.text;
    if (c.whole) {
      EXPECT_EQ(out, c.value) << c.text;
    }
  }
}

TEST(CommandText, ShortDatesWithTwoOrFourDigitYears) {
  const auto parts = DecodeDateTime(ParseShortDate("15/12/24", 2024));
  EXPECT_EQ(parts.year, 2024);
  EXPECT_EQ(parts.month, 12);
  EXPECT_EQ(parts.day, 15);
  EXPECT_EQ(DecodeDateTime(ParseShortDate("01/02/1999", 2024)).year, 1999);
  for (const char* bad : {"31/02/24", "15-12-24", "151224", "aa/bb/cc", "15/12/245"})
    EXPECT_THROW(ParseShortDate(bad, 2024), std::runtime_error) << bad;
  EXPECT_EQ(SlashedDate("151224"), "15/12/24");
  EXPECT_EQ(SlashedDate("1512"), "15/12/");
}

TEST(CommandText, TwoDigitYearsFallWithinFiftyYearsOfTheCurrentYear) {
  struct Case {
    const char* text;
    int currentYear;
    int year;
  };
  const Case cases[] = {
      {"01/01/74", 2024, 1974},  // exactly 50 years back
      {"01/01/73", 2024, 2073},  // 51 years back: the next century
      {"01/01/00", 2024, 2000}, {"01/01/99", 2024, 1999}, {"01/01/49", 2099, 2049},
      {"01/01/48", 2099, 2148}, {"01/01/5", 2024, 2005},  // one digit
      {"29/02/00", 2024, 2000},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DecodeDateTime(ParseShortDate(c.text, c.currentYear)).year, c.year)
        << c.text << " in " << c.currentYear;
  }
  // The century decides whether the day exists: 2100 is no leap year.
  EXPECT_THROW(ParseShortDate("29/02/00", 2070), std::runtime_error);
  // Four-digit years are taken as written.
  EXPECT_EQ(DecodeDateTime(ParseShortDate("01/01/1900", 2024)).year, 1900);
}

}  // namespace
