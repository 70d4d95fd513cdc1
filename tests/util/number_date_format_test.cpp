// Number and date texts: the application number form, the SQL number and date texts, and the
// date-time encoding they rest on.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "util/datetime.h"
#include "util/formats.h"
#include "util/sql_text.h"

using namespace velmora::util;

namespace {

// One value with its expected text in each of the three forms, so that a change in rounding shows
// up in all of them together.
struct NumberCase {
  double value;
  const char* sql;           // DecimalSQL
  const char* app;           // FormatFloat
  const char* appThousands;  // FormatFloat with thousands separators
};

const NumberCase kNumbers[] = {
    {0.1, "0.1", "0,1", "0,1"},
    {1234.5, "1234.5", "1234,5", "1.234,5"},
    {3, "3", "3", "3"},
    {-3, "-3", "-3", "-3"},
    {100, "100", "100", "100"},
    {0, "0", "0", "0"},
    {-0.0, "0", "0", "0"},
    {-1234567.25, "-1234567.25", "-1234567,25", "-1.234.567,25"},
    {0.1 + 0.2, "0.3", "0,3", "0,3"},
    {1e20, "1E20", "1E20", "1E20"},
    {-1e20, "-1E20", "-1E20", "-1E20"},
    {1e100, "1E100", "1E100", "1E100"},
    {1e-7, "1E-7", "1E-7", "1E-7"},
    {1.5e-7, "1.5E-7", "1,5E-7", "1,5E-7"},
    {-2.5e-9, "-2.5E-9", "-2,5E-9", "-2,5E-9"},
    {1e-100, "1E-100", "1E-100", "1E-100"},
    // Scientific only below 1E-5 and from 1E15 on.
    {0.00001, "0.00001", "0,00001", "0,00001"},
    {0.000025, "0.000025", "0,000025", "0,000025"},
    {0.000001, "1E-6", "1E-6", "1E-6"},
    {1e14, "100000000000000", "100000000000000", "100.000.000.000.000"},
    {999999999999999, "999999999999999", "999999999999999", "999.999.999.999.999"},
    {1e15, "1E15", "1E15", "1E15"},
    {1.5e15, "1.5E15", "1,5E15", "1,5E15"},
    // Rounding to 15 significant digits can move the exponent.
    {999999999999999.9, "1E15", "1E15", "1E15"},
    {123456789.123456789, "123456789.123457", "123456789,123457", "123.456.789,123457"},
    {0.00123456789012345678, "0.00123456789012346", "0,00123456789012346", "0,00123456789012346"},
    {12.5, "12.5", "12,5", "12,5"},
    {std::numeric_limits<double>::quiet_NaN(), "NAN", "NAN", "NAN"},
    {std::numeric_limits<double>::infinity(), "INF", "INF", "INF"},
    {-std::numeric_limits<double>::infinity(), "-INF", "-INF", "-INF"},
};

TEST(NumberFormat, SqlAndApplicationForms) {
  for (const NumberCase& c : kNumbers) {
    SCOPED_TRACE(c.sql);
    EXPECT_EQ(DecimalSQL(c.value), c.sql);
    EXPECT_EQ(FormatFloat(c.value), c.app);
    EXPECT_EQ(FormatFloat(c.value, true), c.appThousands);
  }
}

// These overloads turn a setting of type string, char, int or array of names into one common type,
// so a single table and loop can compare them all.
std::vector<std::string> Texts(const std::string& value) { return {value}; }
// Without this overload a char would be promoted to int and '/' would come out as its character
// code, "47".
std::vector<std::string> Texts(char value) { return {std::string(1, value)}; }
std::vector<std::string> Texts(int value) { return {std::to_string(value)}; }
template <size_t N>
std::vector<std::string> Texts(const std::array<std::string, N>& names) {
  // The iterators cannot be turned into strings, so the braces pick the range constructor and copy
  // the names.
  return {names.begin(), names.end()};
}

TEST(NumberFormat, SettingsAreTheApplicationOnes) {
  // Has to come before the comparisons, which expect the settings it puts in place.
  ConfiguraFormatos();
  const FormatSettings& f = Formatos();
  // The name is there for the failure message, which would otherwise not tell which setting
  // differs.
  struct Setting {
    const char* name;
    std::vector<std::string> actual;
    std::vector<std::string> expected;
  };
  const Setting settings[] = {
      {"CurrencyString", Texts(f.CurrencyString), {"R$"}},
      // 0: the symbol right before the amount, no space ("R$1").
      {"CurrencyFormat", Texts(f.CurrencyFormat), {"0"}},
      {"CurrencyDecimals", Texts(f.CurrencyDecimals), {"2"}},
      {"DateSeparator", Texts(f.DateSeparator), {"/"}},
      {"TimeSeparator", Texts(f.TimeSeparator), {":"}},
      {"ShortDateFormat", Texts(f.ShortDateFormat), {"dd/mm/yyyy"}},
      {"LongDateFormat", Texts(f.LongDateFormat), {"dddd, d. MMMM yyyy"}},
      {"ShortTimeFormat", Texts(f.ShortTimeFormat), {"hh:mm:ss"}},
      {"LongTimeFormat", Texts(f.LongTimeFormat), {"hh:mm:ss"}},
      {"ThousandSeparator", Texts(f.ThousandSeparator), {"."}},
      {"DecimalSeparator", Texts(f.DecimalSeparator), {","}},
      {"ShortMonthNames",
       Texts(f.ShortMonthNames),
       {"Jan", "Fev", "Mar", "Abr", "Mai", "Jun", "Jul", "Ago", "Set", "Out", "Nov", "Dez"}},
      {"LongMonthNames",
       Texts(f.LongMonthNames),
       {"Janeiro", "Fevereiro", "Março", "Abril", "Maio", "Junho", "Julho", "Agosto", "Setembro",
        "Outubro", "Novembro", "Dezembro"}},
      {"ShortDayNames", Texts(f.ShortDayNames), {"Dom", "Seg", "Ter", "Qua", "Qui", "Sex", "Sáb"}},
      {"LongDayNames",
       Texts(f.LongDayNames),
       {"Domingo", "Segunda-feira", "Terça-feira", "Quarta-feira", "Quinta-feira", "Sexta-feira",
        "Sábado"}},
  };
  for (const Setting& s : settings) {
    SCOPED_TRACE(s.name);
    EXPECT_EQ(s.actual, s.expected);
  }
  // The marks passed here are used instead of the configured ones, which are the other way round.
  EXPECT_EQ(FormatFloatWith(1234.5, '.', ','), "1,234.5");
}

// The number text is the value rounded to 15 significant digits. Checked against that rounding
// done by printf for values of every shape: money-like decimals, integers, the edges of the
// scientific form, values whose shortest text has 16 or 17 digits, subnormals, and random bits.
TEST(NumberFormat, FifteenSignificantDigitsForEveryShapeOfValue) {
  // Takes the digits and the exponent from printf and lays them out by hand, so that it shares no
  // code with the formatter under test. For 1234.5 printf gives 1.23450000000000e+03; the digits
  // are 12345 after the zeros go, the exponent is 3, and the text becomes 1234.5.
  auto reference = [](double v) {
    char buf[64];
    // One digit before the mark and 14 after it make 15 significant digits. Taking the absolute
    // value keeps a minus sign out of buf[0].
    std::snprintf(buf, sizeof buf, "%.14e", std::fabs(v));
    std::string digits(1, buf[0]);
    const char* e = std::strchr(buf, 'e');
    // Starting at buf + 2 skips the first digit and the decimal mark.
    digits.append(buf + 2, static_cast<size_t>(e - (buf + 2)));
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
    const int exponent = std::atoi(e + 1);
    std::string out = v < 0 ? "-" : "";
    // The plain form covers exponents -5 to 14: 0.00001 is still plain, while 1E-6 and 1E15 are
    // not.
    if (exponent < -5 || exponent >= 15) {
      out += digits.substr(0, 1);
      if (digits.size() > 1) out += "." + digits.substr(1);
      // Unlike printf, this form has no plus sign and no leading zeros in the exponent: e+20
      // becomes E20, e-07 becomes E-7.
      out += "E" + std::string(exponent < 0 ? "-" : "") + std::to_string(std::abs(exponent));
    } else if (exponent >= 0) {
      const size_t n = static_cast<size_t>(exponent) + 1;
      std::string intPart = digits.substr(0, n);
      // Puts back zeros that were stripped above: 100 has the single digit 1 and n = 3, so it is
      // padded to 100.
      intPart.resize(n, '0');
      out += intPart;
      if (digits.size() > n) out += "." + digits.substr(n);
    } else {
      // For 0.0025 the exponent is -3, so two zeros go between the mark and the digits 25.
      out += "0." + std::string(static_cast<size_t>(-exponent - 1), '0') + digits;
    }
    return out;
  };
  std::vector<double> values = {0.1 + 0.2,
                                1.0 / 3,
                                2.0 / 3,
                                999999999999999.9,
                                99999999999999.99,
                                1e15,
                                1e-5,
                                9.999999999999999e-6,
                                123456789012345678.0,
                                std::numeric_limits<double>::max(),
                                std::numeric_limits<double>::min(),
                                std::numeric_limits<double>::denorm_min(),
                                4.9e-320,
                                -2.2250738585072014e-308,
                                0.30000000000000004,
                                1.0000000000000002};
  // The neighbours of every power of ten the plain form reaches, where the first digit moves.
  for (int e = -7; e <= 16; ++e) {
    double up = std::pow(10.0, e), down = up;
    // The first step adds the power itself; the other three add its nearest representable
    // neighbours on each side.
    for (int step = 0; step < 4; ++step) {
      values.push_back(up);
      values.push_back(down);
      up = std::nextafter(up, 1e300);
      down = std::nextafter(down, 0.0);
    }
  }
  // Exact halves at the sixteenth significant digit (ties: printf rounds them to even), their
  // neighbours, and values a hair either side of a half.
  for (int j = 0; j < 40; ++j) {
    // 32769 / 2^15 is exactly 1.000030517578125, which has 16 significant digits ending in 5, so
    // at j = 20 the value lies exactly halfway between two 15-digit texts. Scaling by a power of
    // two adds no rounding error.
    const double tie = std::ldexp(32769.0, -15) * std::ldexp(1.0, j - 20);
    values.push_back(tie);
    values.push_back(std::nextafter(tie, 0.0));
    values.push_back(std::nextafter(tie, 1e300));
  }
  values.push_back(0.1234567890123455);
  values.push_back(123456789.0123455);
  values.push_back(99999999999999.95);
  values.push_back(999999999999999.4);
  // The fixed seed makes a failing value come up again on the next run.
  std::mt19937_64 random(20261216);
  // Spread evenly over the decades of the plain form, with every digit pattern.
  std::uniform_real_distribution<double> decade(-5.0, 16.0);
  // The exponent is what is drawn evenly. Drawing the value itself would put about nine tenths of
  // the samples in the highest decade.
  for (int i = 0; i < 20000; ++i) values.push_back(std::pow(10.0, decade(random)));
  for (int i = 0; i < 20000; ++i) {
    // The remainder is below 10^11, so it fits int64_t before the subtraction; the result runs
    // from -50000000000 to 49999999999.
    const int64_t cents = static_cast<int64_t>(random() % 100000000000) - 50000000000;
    values.push_back(static_cast<double>(cents) / 100);
    values.push_back(static_cast<double>(cents) / 1000);
    // Division by 7 usually gives endless decimals, so the rounding at the fifteenth digit is
    // really exercised.
    values.push_back(static_cast<double>(cents) / 7);
    double bits;
    const uint64_t raw = random();
    // Copies the random bits into a double without breaking the aliasing rules. This reaches
    // exponents that the decades above do not, but also infinities and NaN, which the next test
    // drops because the reference cannot lay them out.
    std::memcpy(&bits, &raw, sizeof bits);
    if (std::isfinite(bits) && bits != 0) values.push_back(bits);
  }
  int wrong = 0;
  for (double v : values) {
    // The random cents can be 0; zero and negative zero have their own rows in kNumbers.
    if (v == 0) continue;
    const std::string expected = reference(v);
    // Starting from a non-empty text shows that AppendFloatWith adds to what is there and does not
    // replace it.
    std::string appended = "x";
    AppendFloatWith(appended, v, '.');
    if (FormatFloatWith(v, '.') != expected || appended != "x" + expected) {
      // Only the first five mismatches are printed, since a fault in the rounding could produce
      // tens of thousands; the count is checked after the loop.
      if (++wrong <= 5)
        ADD_FAILURE() << std::hexfloat << v << ": " << FormatFloatWith(v, '.') << " instead of "
                      << expected;
    }
  }
  EXPECT_EQ(wrong, 0);
}

// Sets the parts by name and encodes them. Invalid parts are reported in the calling test, which
// then carries on with the value returned.
TDateTime Make(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0) {
  DateTimeParts p;
  p.year = y;
  p.month = mo;
  p.day = d;
  p.hour = h;
  p.minute = mi;
  p.second = s;
  p.millisecond = ms;
  TDateTime v = 0;
  EXPECT_TRUE(TryEncodeDateTime(p, v));
  return v;
}

TEST(DateTime, EncodeDecodeRoundTrip) {
  // The cases include days before 30/12/1899, where the values are negative, the first and last
  // days of the years 1 and 9999, a leap day, and the last millisecond of a day, which must not
  // round over to the next one.
  const DateTimeParts cases[] = {
      {1899, 12, 30, 0, 0, 0, 0},      {1900, 1, 1, 0, 0, 0, 0},       {2024, 3, 5, 8, 15, 0, 250},
      {2000, 2, 29, 23, 59, 59, 999},  {1899, 12, 29, 18, 0, 0, 0},    {1, 1, 1, 0, 0, 0, 0},
      {9999, 12, 31, 23, 59, 59, 999}, {1850, 6, 15, 12, 30, 45, 500},
  };
  for (const DateTimeParts& p : cases) {
    TDateTime v = 0;
    // Stops the test here, because decoding a value that was never encoded would only add
    // misleading failures.
    ASSERT_TRUE(TryEncodeDateTime(p, v));
    const DateTimeParts back = DecodeDateTime(v);
    SCOPED_TRACE(FormatDateTimePattern("yyyy-mm-dd hh:nn:ss", v));
    EXPECT_EQ(back.year, p.year);
    EXPECT_EQ(back.month, p.month);
    EXPECT_EQ(back.day, p.day);
    EXPECT_EQ(back.hour, p.hour);
    EXPECT_EQ(back.minute, p.minute);
    EXPECT_EQ(back.second, p.second);
    EXPECT_EQ(back.millisecond, p.millisecond);
  }
}

TEST(DateTime, DayNumbersAndInvalidParts) {
  EXPECT_EQ(EncodeDate(1899, 12, 30), 0.0);
  EXPECT_EQ(EncodeDate(1900, 1, 1), 2.0);
  EXPECT_EQ(EncodeDate(2024, 3, 5), 45356.0);
  EXPECT_DOUBLE_EQ(Make(2024, 3, 5, 18), 45356.75);
  // Before the epoch the fraction still counts forward from that day's midnight.
  EXPECT_DOUBLE_EQ(Make(1899, 12, 29, 18), -1.75);
  EXPECT_EQ(EncodeDate(2023, 2, 29), 0.0);
  EXPECT_EQ(EncodeDate(2024, 13, 1), 0.0);
  DateTimeParts bad;
  bad.hour = 24;
  // A start value other than 0 shows that a failed encode leaves the output alone.
  TDateTime v = 7;
  EXPECT_FALSE(TryEncodeDateTime(bad, v));
  EXPECT_EQ(v, 7);
}

TEST(DateTime, RoundingToTheNextMidnightMovesToTheNextDay) {
  // Less than half a millisecond before midnight.
  const double eps = 1e-9;
  // 1e-9 of a day is about 0.09 ms, so at millisecond precision the time rounds to 24:00:00.000
  // and has to become 00:00 on 6 March.
  const DateTimeParts after = DecodeDateTime(45356.0 + 1 - eps);
  EXPECT_EQ(after.day, 6);
  EXPECT_EQ(after.hour, 0);
  // 29/12/1899 just before midnight is followed by 30/12/1899, not 28/12/1899.
  const DateTimeParts before = DecodeDateTime(-1.0 - (1 - eps));
  EXPECT_EQ(before.year, 1899);
  EXPECT_EQ(before.month, 12);
  EXPECT_EQ(before.day, 30);
  EXPECT_EQ(before.hour, 0);
}

// Such values decode as day 0. 3e6 lies beyond the year 9999 and -7e5 before the year 1. NaN
// compares false with any limit, so a range test that only looks for values outside the limits
// would let it through.
TEST(DateTime, ValuesOutsideTheCalendarDecodeAsEmpty) {
  for (double v : {1e300, -1e300, 3e6, -7e5, std::numeric_limits<double>::quiet_NaN()}) {
    const DateTimeParts p = DecodeDateTime(v);
    EXPECT_EQ(p.year, 1899);
    EXPECT_EQ(p.month, 12);
    EXPECT_EQ(p.day, 30);
  }
}

// The display and SQL date-time texts leave the time out when it is exactly midnight. Day 0 is
// shown as a real date, not as an empty text.
TEST(DateTime, DisplayAndSqlTexts) {
  const TDateTime midnight = Make(2024, 3, 5);
  const TDateTime morning = Make(2024, 3, 5, 8, 15);
  EXPECT_EQ(FormatDate(morning), "05/03/2024");
  EXPECT_EQ(FormatTime(morning), "08:15:00");
  EXPECT_EQ(FormatDateTimeDisplay(midnight), "05/03/2024");
  EXPECT_EQ(FormatDateTimeDisplay(morning), "05/03/2024 08:15:00");
  EXPECT_EQ(FormatDateTimeDisplay(0), "30/12/1899");
  // In this pattern nn stands for the minutes and mm for the month.
  EXPECT_EQ(FormatDateTimePattern("dd/mm/yy hh:nn:ss", Make(2024, 3, 5, 23, 4, 9)),
            "05/03/24 23:04:09");
  EXPECT_EQ(DataSQL(morning), "2024-03-05");
  EXPECT_EQ(DataHoraSQL(midnight), "2024-03-05");
  EXPECT_EQ(DataHoraSQL(morning), "2024-03-05 08:15:00");
  EXPECT_EQ(DataHoraSQL(Make(1, 1, 1, 23, 59, 59)), "0001-01-01 23:59:59");
  // Reading is strict: two-digit day and month are required, and the date has to exist in the
  // calendar.
  TDateTime parsed = 0;
  EXPECT_TRUE(TryParseDate("05/03/2024", parsed));
  EXPECT_EQ(parsed, midnight);
  EXPECT_FALSE(TryParseDate("5/3/2024", parsed));
  EXPECT_FALSE(TryParseDate("30/02/2024", parsed));
}

}  // namespace
