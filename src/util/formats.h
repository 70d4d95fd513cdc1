#pragma once
// The process-wide format settings, fixed once at start-up by ConfiguraFormatos and read-only
// afterwards. Every formatter reads these; none of them consults the C/C++ locale.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace velmora::util {
struct FormatSettings {
  std::string CurrencyString = "R$";
  int CurrencyFormat = 0;  // symbol before the amount, no space
  int CurrencyDecimals = 2;
  char DateSeparator = '/';
  char TimeSeparator = ':';
  std::string ShortDateFormat = "dd/mm/yyyy";
  std::string LongDateFormat = "dddd, d. MMMM yyyy";
  std::string ShortTimeFormat = "hh:mm:ss";
  std::string LongTimeFormat = "hh:mm:ss";
  char ThousandSeparator = '.';
  char DecimalSeparator = ',';
  std::array<std::string, 12> ShortMonthNames;
  std::array<std::string, 12> LongMonthNames;
  std::array<std::string, 7> ShortDayNames;  // Sunday first
  std::array<std::string, 7> LongDayNames;   // Sunday first
};

// Sets the application format settings (idempotent; safe to call again).
void ConfiguraFormatos();
// The application format settings; ConfiguraFormatos's values even before it ran.
const FormatSettings& Formatos();

// Number with up to 15 significant digits in the application settings (decimal comma),
// optionally with thousands separators: 1234.5 -> "1234,5" or "1.234,5".
std::string FormatFloat(double value, bool thousands = false);
// The same number form with explicit separators (thousandSeparator '\0' for none). Up to 15
// significant digits, trailing zeros and a bare decimal mark dropped; scientific form
// ("1,5E-7", "1E20") when the decimal exponent is below -5 or at least 15.
std::string FormatFloatWith(double value, char decimalSeparator, char thousandSeparator = '\0');
// The same, appended to `out` without any allocation of its own (the hot path of result writers).
void AppendFloatWith(std::string& out, double value, char decimalSeparator,
                     char thousandSeparator = '\0');
// The same, written at `p`, which has room for kFloatTextRoom characters; returns the end.
inline constexpr size_t kFloatTextRoom = 48;
char* PutFloatWith(char* p, double value, char decimalSeparator, char thousandSeparator = '\0');
// The last `n` decimal digits of `v` (with leading zeros) at `p`; returns the end. For fixed
// widths (dates, times) and digits whose count is already known: no measuring of the number,
// as std::to_chars does, and two digits at a time.
inline constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";
inline char* PutDigits(char* p, uint64_t v, size_t n) {
  char* end = p + n;
  for (; n >= 2; n -= 2, v /= 100) std::memcpy(p + n - 2, kDigitPairs + 2 * (v % 100), 2);
  if (n) *p = static_cast<char>('0' + v % 10);
  return end;
}

}  // namespace velmora::util
