#include "util/text.h"

namespace velmora::util {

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

std::string_view Trim(std::string_view text, std::string_view characters) {
  const size_t b = text.find_first_not_of(characters);
  if (b == std::string_view::npos) return {};
  const size_t e = text.find_last_not_of(characters);
  return text.substr(b, e - b + 1);
}

std::string SoNumeros(std::string_view text) {
  std::string out;
  for (char c : text)
    if (c >= '0' && c <= '9') out += c;
  return out;
}

int ContaOcorrencias(std::string_view part, std::string_view text) {
  if (part.empty()) return 0;
  int count = 0;
  for (size_t pos = text.find(part); pos != std::string_view::npos;
       pos = text.find(part, pos + part.size()))
    ++count;
  return count;
}

int IndiceString(std::string_view value, const std::vector<std::string>& items) {
  for (size_t i = 0; i < items.size(); ++i)
    if (items[i] == value) return static_cast<int>(i);
  return -1;
}

}  // namespace velmora::util
