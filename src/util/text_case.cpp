// Case-insensitive name matching for UTF-8 texts without the C/C++ locale: ASCII letters and
// the Latin-1 Supplement small letters U+00E0..U+00FE (except U+00F7, the division sign) map to
// their capitals. Both forms of such a letter are two bytes (C3 A0..BE and C3 80..9E), so the
// mapping never changes a text's length and works byte by byte.
#include "util/json_values.h"

namespace {

// Upper-case of byte `c`, given the byte before it in the same text.
inline char UpperByte(char prev, char c) {
  const auto u = static_cast<unsigned char>(c);
  if (u >= 'a' && u <= 'z') return static_cast<char>(u - 0x20);
  if (static_cast<unsigned char>(prev) == 0xC3 && u >= 0xA0 && u <= 0xBE && u != 0xB7)
    return static_cast<char>(u - 0x20);
  return c;
}

}  // namespace

std::string UpperText(std::string_view text) {
  std::string out(text);
  char prev = '\0';
  for (char& c : out) {
    const char orig = c;
    c = UpperByte(prev, c);
    prev = orig;
  }
  return out;
}

bool SameTextCI(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  // Earlier bytes matched after mapping, and only 0xC3 maps to 0xC3, so the lead bytes of both
  // texts agree on whether the current byte follows 0xC3.
  char prevA = '\0', prevB = '\0';
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i] != b[i] && UpperByte(prevA, a[i]) != UpperByte(prevB, b[i])) return false;
    prevA = a[i];
    prevB = b[i];
  }
  return true;
}
