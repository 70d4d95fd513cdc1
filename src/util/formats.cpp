#include "util/formats.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string_view>
#include <type_traits>

namespace velmora::util {

namespace {

FormatSettings MakeSettings() {
  FormatSettings s;
  s.ShortMonthNames = {"Jan", "Fev", "Mar", "Abr", "Mai", "Jun",
                       "Jul", "Ago", "Set", "Out", "Nov", "Dez"};
  s.LongMonthNames = {"Janeiro", "Fevereiro", "Março",    "Abril",   "Maio",     "Junho",
                      "Julho",   "Agosto",    "Setembro", "Outubro", "Novembro", "Dezembro"};
  s.ShortDayNames = {"Dom", "Seg", "Ter", "Qua", "Qui", "Sex", "Sáb"};
  s.LongDayNames = {"Domingo",      "Segunda-feira", "Terça-feira", "Quarta-feira",
                    "Quinta-feira", "Sexta-feira",   "Sábado"};
  return s;
}

// Immutable after static initialisation: every thread reads the same object without a lock.
const FormatSettings g_settings = MakeSettings();

// Every power of ten a double holds exactly (10^0 .. 10^22).
constexpr double kExact10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                               1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                               1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
// 10^(e + 1), the end of decade e, for e from -5 to 14.
constexpr double kDecadeEnd[] = {1e-4, 1e-3, 1e-2, 1e-1, 1e0,  1e1,  1e2,  1e3,  1e4,  1e5,
                                 1e6,  1e7,  1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
// The powers of ten up to 10^15 as integers: the units of a fixed layout's fraction digits.
constexpr auto kPow10 = [] {
  std::array<uint64_t, 16> t{};
  uint64_t v = 1;
  for (uint64_t& x : t) {
    x = v;
    v *= 10;
  }
  return t;
}();

// The digits of `magnitude` rounded to 15 significant digits, found without a general
// conversion for the values a result holds (1e-4 up to 1e15): the value scaled by an exact power
// of ten into [1e14, 1e15) is one multiplication, off the exact product by at most a sixteenth
// (half a unit in the last place below 2^50), so the nearest whole number of the scaled value is
// the exact rounding unless its fraction lies within that distance of a half; then (and for
// values outside the range) false, for the general conversion, which decides a tie as printf
// does. `significand` gets the significant digits without trailing zeros (`count` of them),
// `exponent` the decimal exponent of the first.
bool ScaledDigits(double magnitude, uint64_t& significand, size_t& count, int& exponent) {
  if (!(magnitude >= 1e-4 && magnitude < 1e15)) return false;
  // The decimal exponent from the binary one: floor(e2 * log10(2)) is the exponent or one less
  // (a decade spans 3.3 binades). Which of them is decided by a comparison that feeds the
  // scaling's index, not a branch, which would go either way from one value to the next. A
  // decade's bound that is not exact only moves values next to it, which the range check
  // sends to the general conversion (or the carry below sets right).
  uint64_t bits;
  std::memcpy(&bits, &magnitude, sizeof bits);
  const int e2 = static_cast<int>((bits >> 52) & 0x7FF) - 1023;
  int e = (e2 * 1233) >> 12;  // arithmetic shift: rounds toward minus infinity (-5 .. 14 here)
  e += magnitude >= kDecadeEnd[e + 5];
  const double scaled = magnitude * kExact10[14 - e];
  if (!(scaled >= 1e14 && scaled < 1e15)) return false;
  uint64_t whole = static_cast<uint64_t>(scaled);  // the whole part (scaled is positive)
  const double fraction = scaled - static_cast<double>(whole);  // exact below 2^52
  if (fraction >= 0.4375 && fraction <= 0.5625) return false;
  if (fraction > 0.5) ++whole;
  if (whole == 1000000000000000ULL) {  // 999999999999999.5 and up: one digit more
    whole = 100000000000000ULL;
    ++e;
  }
  // The trailing zeros off first (whole has 15 digits, at most 14 of them trailing zeros), so
  // that only the significant digits are converted. Each divisor is a constant of its own, which
  // the compiler turns into a multiplication (a loop over a table of them divides).
  size_t zeros = 0;
  const auto strip = [&](auto power, size_t powerZeros) {
    if (whole % power == 0) {
      whole /= power;
      zeros += powerZeros;
    }
  };
  strip(std::integral_constant<uint64_t, 100000000>(), 8);
  strip(std::integral_constant<uint64_t, 10000>(), 4);
  strip(std::integral_constant<uint64_t, 100>(), 2);
  strip(std::integral_constant<uint64_t, 10>(), 1);
  significand = whole;
  count = 15 - zeros;
  exponent = e;
  return true;
}

// The general path: the same rounding by the standard conversion (to_chars never consults the
// locale). Rounding to 15 significant digits first also fixes the exponent (999999999999999.9 is
// 1E15).
void GeneralDigits(double magnitude, uint64_t& significand, size_t& count, int& exponent) {
  char buf[48];
  char digits[16];
  const auto res =
      std::to_chars(buf, buf + sizeof buf, magnitude, std::chars_format::scientific, 14);
  const std::string_view sci(buf, static_cast<size_t>(res.ptr - buf));  // d.dddde[+-]xx
  // to_chars always writes the 'e' (at most at 16 here); the bound tells the compiler that the
  // digits fit.
  const size_t ePos = std::min(sci.find('e'), sizeof digits);
  count = 0;
  digits[count++] = sci[0];
  for (size_t i = 2; i < ePos; ++i) digits[count++] = sci[i];
  while (count > 1 && digits[count - 1] == '0') --count;
  std::from_chars(digits, digits + count, significand);
  const char* expBegin = sci.data() + ePos + 1;
  if (*expBegin == '+') ++expBegin;
  std::from_chars(expBegin, sci.data() + sci.size(), exponent);
}

}  // namespace

void ConfiguraFormatos() {
  // The settings are fixed at static initialisation and never follow the machine's regional
  // settings; nothing in the process reads the C/C++ locale for formatting.
}

const FormatSettings& Formatos() { return g_settings; }

char* PutFloatWith(char* p, double value, char decimalSeparator, char thousandSeparator) {
  if (std::isnan(value)) return std::copy_n("NAN", 3, p);
  if (std::isinf(value)) return value < 0 ? std::copy_n("-INF", 4, p) : std::copy_n("INF", 3, p);
  if (value == 0) {  // also -0
    *p++ = '0';
    return p;
  }

  // The value rounded to 15 significant digits, as an integer without trailing zeros and the
  // decimal exponent of its first digit.
  const double magnitude = std::fabs(value);
  uint64_t significand = 0;
  size_t count = 0;
  int exponent = 0;
  if (!ScaledDigits(magnitude, significand, count, exponent))
    GeneralDigits(magnitude, significand, count, exponent);

  // At most 1 + 15 + 4 + 1 + 14 characters (sign, integer digits with separators, the mark and
  // the fraction), 1 + 2 + 4 + 15 (a small plain fraction) or 1 + 16 + 5 (the scientific form).
  // The common layouts convert the digits where they go: digits written a byte at a time into a
  // buffer and copied on in wider blocks make each copy wait for the stores it reads.
  if (value < 0) *p++ = '-';
  if (exponent >= 0 && exponent < 15 && thousandSeparator == '\0') {
    const size_t intLen = static_cast<size_t>(exponent) + 1;
    if (count <= intLen) {
      p = PutDigits(p, significand, count);
      return std::fill_n(p, intLen - count, '0');
    }
    // The integer digits are the value's whole part: rounding to 15 digits changes that only by
    // a carry into it, which leaves no fraction digits (the case above).
    const size_t fractionLen = count - intLen;
    const auto integer = static_cast<uint64_t>(magnitude);
    p = PutDigits(p, integer, intLen);
    *p++ = decimalSeparator;
    return PutDigits(p, significand - integer * kPow10[fractionLen], fractionLen);
  }
  if (exponent < 0 && exponent >= -5) {
    *p++ = '0';
    *p++ = decimalSeparator;
    p = std::fill_n(p, -exponent - 1, '0');
    return PutDigits(p, significand, count);
  }
  char digits[16];
  std::to_chars(digits, digits + sizeof digits, significand);
  if (exponent < 0 || exponent >= 15) {
    *p++ = digits[0];
    if (count > 1) {
      *p++ = decimalSeparator;
      p = std::copy(digits + 1, digits + count, p);
    }
    *p++ = 'E';
    if (exponent < 0) *p++ = '-';
    p = std::to_chars(p, p + 4, std::abs(exponent)).ptr;
  } else {
    const size_t intLen = static_cast<size_t>(exponent) + 1;
    for (size_t i = 0; i < intLen; ++i) {
      if (i > 0 && (intLen - i) % 3 == 0) *p++ = thousandSeparator;
      *p++ = i < count ? digits[i] : '0';
    }
    if (count > intLen) {
      *p++ = decimalSeparator;
      p = std::copy(digits + intLen, digits + count, p);
    }
  }
  return p;
}

void AppendFloatWith(std::string& out, double value, char decimalSeparator,
                     char thousandSeparator) {
  char text[kFloatTextRoom];
  out.append(text, static_cast<size_t>(
                       PutFloatWith(text, value, decimalSeparator, thousandSeparator) - text));
}

std::string FormatFloatWith(double value, char decimalSeparator, char thousandSeparator) {
  std::string out;
  AppendFloatWith(out, value, decimalSeparator, thousandSeparator);
  return out;
}

std::string FormatFloat(double value, bool thousands) {
  const FormatSettings& f = Formatos();
  return FormatFloatWith(value, f.DecimalSeparator, thousands ? f.ThousandSeparator : '\0');
}

}  // namespace velmora::util
