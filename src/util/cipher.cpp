#include "util/cipher.h"

#include <cstdint>

#include "util/utf8.h"

namespace velmora::util {

// The arithmetic below is a stored format: values enciphered by other installations and by
// earlier versions must decipher to the same text, so the thresholds must not change.

std::u16string Cifra(std::u16string_view text, std::u16string_view key) {
  // An empty key has nothing to add: the text comes back unchanged.
  if (key.empty()) return std::u16string(text);
  std::u16string out(text);
  size_t k = 0;  // key position, starting once at the first key unit
  for (size_t j = 0; j < text.size(); ++j) {
    if (k >= key.size()) k = 0;
    const uint32_t s = static_cast<uint32_t>(text[j]) + static_cast<uint32_t>(key[k]);
    uint32_t c;
    if (s >= 222)
      c = s - 190;
    else if (s <= 126)
      c = s;
    else
      c = s - 95;
    out[j] = static_cast<char16_t>(c & 0xFFFF);
    ++k;
  }
  return out;
}

std::u16string Decifra(std::u16string_view text, std::u16string_view key) {
  if (key.empty()) return std::u16string(text);
  std::u16string out(text);
  size_t k = 0;
  for (size_t j = 0; j < text.size(); ++j) {
    if (k >= key.size()) k = 0;
    const int32_t d = static_cast<int32_t>(text[j]) - static_cast<int32_t>(key[k]);
    int32_t c;
    if (d >= 32)
      c = d;
    else if (d >= -63)
      c = d + 95;
    else
      c = d + 190;
    out[j] = static_cast<char16_t>(static_cast<uint32_t>(c) & 0xFFFF);
    ++k;
  }
  return out;
}

std::string Cifra(std::string_view text, std::string_view key) {
  return Utf16ToUtf8(Cifra(Utf8ToUtf16(text), Utf8ToUtf16(key)));
}

std::string Decifra(std::string_view text, std::string_view key) {
  return Utf16ToUtf8(Decifra(Utf8ToUtf16(text), Utf8ToUtf16(key)));
}

}  // namespace velmora::util
