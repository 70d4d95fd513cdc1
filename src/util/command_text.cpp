#include "util/command_text.h"

#include <cctype>
#include <limits>
#include <stdexcept>

namespace velmora::util {

namespace {

int DigitValue(char c, int base) {
  int v = -1;
  if (c >= '0' && c <= '9')
    v = c - '0';
  else if (c >= 'a' && c <= 'f')
    v = c - 'a' + 10;
  else if (c >= 'A' && c <= 'F')
    v = c - 'A' + 10;
  return v < base ? v : -1;
}

// Reads the number at the start of `text`; `whole` tells whether every character was used.
int32_t ReadInteger(std::string_view text, bool& whole, bool& anyDigit) {
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  int base = 10;
  if (i < text.size() && text[i] == '$') {
    base = 16;
    ++i;
  } else if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
    base = 16;
    i += 2;
  }
  int64_t value = 0;
  anyDigit = false;
  for (; i < text.size(); ++i) {
    const int d = DigitValue(text[i], base);
    if (d < 0) break;
    anyDigit = true;
    if (value <= int64_t{std::numeric_limits<int32_t>::max()} + 1) value = value * base + d;
  }
  whole = anyDigit && i == text.size();
  if (negative) value = -value;
  if (value > std::numeric_limits<int32_t>::max()) value = std::numeric_limits<int32_t>::max();
  if (value < std::numeric_limits<int32_t>::min()) value = std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(value);
}

}  // namespace

int32_t LeadingInteger(std::string_view text) {
  bool whole = false, any = false;
  const int32_t v = ReadInteger(text, whole, any);
  return any ? v : 0;
}

bool TryWholeInteger(std::string_view text, int32_t& out) {
  bool whole = false, any = false;
  const int32_t v = ReadInteger(text, whole, any);
  if (!whole) return false;
  out = v;
  return true;
}

TDateTime ParseShortDate(const std::string& text, int currentYear) {
  const auto fail = [&]() -> TDateTime {
    throw std::runtime_error("'" + text + "' is not a valid date");
  };
  const size_t a = text.find('/');
  const size_t b = a == std::string::npos ? std::string::npos : text.find('/', a + 1);
  if (b == std::string::npos) return fail();
  const std::string dd = text.substr(0, a), mm = text.substr(a + 1, b - a - 1),
                    yy = text.substr(b + 1);
  const auto digits = [](const std::string& s, size_t min, size_t max) {
    if (s.size() < min || s.size() > max) return false;
    for (char c : s)
      if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    return true;
  };
  if (!digits(dd, 1, 2) || !digits(mm, 1, 2) || !(digits(yy, 1, 2) || digits(yy, 4, 4)))
    return fail();
  int year = std::stoi(yy);
  if (yy.size() <= 2) {
    // The century that puts the year within 50 years of the current one.
    const int pivot = currentYear - 50;
    year += (pivot / 100) * 100;
    if (year < pivot) year += 100;
  }
  DateTimeParts parts;
  parts.year = year;
  parts.month = std::stoi(mm);
  parts.day = std::stoi(dd);
  TDateTime out = 0;
  if (!TryEncodeDateTime(parts, out)) return fail();
  return out;
}

std::string SlashedDate(std::string_view s) {
  const auto piece = [&](size_t at) {
    return at < s.size() ? std::string(s.substr(at, 2)) : std::string();
  };
  return piece(0) + "/" + piece(2) + "/" + piece(4);
}

}  // namespace velmora::util
