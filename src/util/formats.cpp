#include "util/formats.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string_view>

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


constexpr double kPowers10[] = {1, 10, 100, 1000, 10000, 100000, 1000000};

// The digits of a value that is exactly a decimal with up to six places and at most 15
// significant digits (prices, quantities, costs: nearly every number a result holds), found
// without a general conversion: `magnitude` is m / 10^k for a whole m below 10^15 when that
// division (exact operands, correctly rounded) gives it back. Such a decimal is the value's
// rounding to 15 significant digits, since every decimal of up to 15 digits survives the trip
// through a double. Trailing zeros are dropped afterwards, so one try at the most places that
// still fit covers every shorter decimal too. False when the value is not such a decimal (or is
// too small for the plain form), for the general path.
bool ShortDecimal(double magnitude, char* digits, size_t& count, int& exponent) {
  if (!(magnitude >= 1e-4 && magnitude < 1e15)) return false;
  int k = 6;
  while (k > 0 && magnitude * kPowers10[k] >= 1e15) --k;
  // Below 2^50 adding one half is exact, so this is the nearest whole number (halves up).
  const auto whole = static_cast<uint64_t>(magnitude * kPowers10[k] + 0.5);
  if (whole >= 1000000000000000ULL || static_cast<double>(whole) / kPowers10[k] != magnitude)
    return false;
  const char* end = std::to_chars(digits, digits + 20, whole).ptr;
  const size_t length = static_cast<size_t>(end - digits);
  count = length;
  while (count > 1 && digits[count - 1] == '0') --count;
  exponent = static_cast<int>(length) - 1 - k;
  return true;
}

constexpr uint64_t kWholePowers10[] = {1, 10, 100, 1000, 10000, 100000, 1000000};

// The whole number `whole` / 10^k (k <= 6) in the plain form, trailing zeros of the fraction
// dropped, without a thousands separator: the text of ShortDecimal's values, written straight.
char* PutScaled(uint64_t whole, int k, char decimalSeparator, char* p) {
  uint64_t integer = whole / kWholePowers10[k];
  uint64_t fraction = whole % kWholePowers10[k];
  if (fraction == 0) k = 0;
  while (k > 0 && fraction % 10 == 0) {
    fraction /= 10;
    --k;
  }
  p = std::to_chars(p, p + 20, integer).ptr;
  if (k == 0) return p;
  *p++ = decimalSeparator;
  for (int i = k - 1; i >= 0; --i) {
    p[i] = static_cast<char>('0' + fraction % 10);
    fraction /= 10;
  }
  return p + k;
}
}  // namespace

void ConfiguraFormatos() {
  // The settings are fixed at static initialisation and never follow the machine's regional
  // settings; nothing in the process reads the C/C++ locale for formatting.
}

const FormatSettings& Formatos() { return g_settings; }

void AppendFloatWith(std::string& out, double value, char decimalSeparator,
                     char thousandSeparator) {
  if (std::isnan(value)) {
    out += "NAN";
    return;
  }
  if (std::isinf(value)) {
    out += value < 0 ? "-INF" : "INF";
    return;
  }
  if (value == 0) {  // also -0
    out += '0';
    return;
  }

  const double magnitude = std::fabs(value);
  if (thousandSeparator == '\0' && magnitude >= 1e-4 && magnitude < 1e9) {
    // Nearly every number of a result: a decimal of up to six places (see ShortDecimal), here
    // with room for all six, written without going through its digits.
    const auto whole = static_cast<uint64_t>(magnitude * 1e6 + 0.5);
    if (static_cast<double>(whole) / 1e6 == magnitude) {
      char text[40];
      char* p = text;
      if (value < 0) *p++ = '-';
      out.append(text, PutScaled(whole, 6, decimalSeparator, p));
      return;
    }
  }

  // The value rounded to 15 significant digits, as digits without trailing zeros and the
  // decimal exponent of the first one. to_chars never consults the locale.
  char digits[24];
  size_t count = 0;
  int exponent = 0;
  if (!ShortDecimal(magnitude, digits, count, exponent)) {
    // Rounding to 15 significant digits first also fixes the exponent (999999999999999.9 is 1E15).
    char buf[48];
    const auto res =
        std::to_chars(buf, buf + sizeof buf, magnitude, std::chars_format::scientific, 14);
    const std::string_view sci(buf, static_cast<size_t>(res.ptr - buf));  // d.dddde[+-]xx
    const size_t ePos = sci.find('e');
    digits[count++] = sci[0];
    for (size_t i = 2; i < ePos; ++i) digits[count++] = sci[i];
    while (count > 1 && digits[count - 1] == '0') --count;
    const char* expBegin = sci.data() + ePos + 1;
    if (*expBegin == '+') ++expBegin;
    std::from_chars(expBegin, sci.data() + sci.size(), exponent);
  }

  // Assembled in place, then appended at once: at most 1 + 15 + 20 + 1 + 15 characters (sign,
  // integer digits with separators, the mark and the fraction; or the scientific form).
  char text[64];
  char* p = text;
  if (value < 0) *p++ = '-';
  if (exponent < -5 || exponent >= 15) {
    *p++ = digits[0];
    if (count > 1) {
      *p++ = decimalSeparator;
      p = std::copy(digits + 1, digits + count, p);
    }
    *p++ = 'E';
    if (exponent < 0) *p++ = '-';
    p = std::to_chars(p, text + sizeof text, std::abs(exponent)).ptr;
  } else if (exponent >= 0 && thousandSeparator == '\0' && static_cast<size_t>(exponent) < count) {
    // The common case of a result: digits on both sides of the mark, no grouping.
    const size_t intLen = static_cast<size_t>(exponent) + 1;
    p = std::copy(digits, digits + intLen, p);
    if (count > intLen) {
      *p++ = decimalSeparator;
      p = std::copy(digits + intLen, digits + count, p);
    }
  } else if (exponent >= 0) {
    const size_t intLen = static_cast<size_t>(exponent) + 1;
    for (size_t i = 0; i < intLen; ++i) {
      if (thousandSeparator != '\0' && i > 0 && (intLen - i) % 3 == 0) *p++ = thousandSeparator;
      *p++ = i < count ? digits[i] : '0';
    }
    if (count > intLen) {
      *p++ = decimalSeparator;
      p = std::copy(digits + intLen, digits + count, p);
    }
  } else {
    *p++ = '0';
    *p++ = decimalSeparator;
    p = std::fill_n(p, -exponent - 1, '0');
    p = std::copy(digits, digits + count, p);
  }
  out.append(text, p);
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
