/*
 * Checks UTF-8 and converts it to and from UTF-16, with one decoder behind both the check and the
 * conversion, so they agree on what is valid. The callers handle ASCII bytes themselves and pass
 * the rest to DecodeSequence, which reports a code point and how far to advance. IsValidUtf8 stops
 * at the first bad sequence, while Utf8ToUtf16 replaces it and goes on. Utf16ToUtf8 joins
 * surrogate pairs and hands each code point to AppendUtf8.
 */
#include "util/utf8.h"

#include <cstdint>

namespace velmora::util {

namespace {

constexpr char16_t kReplacement = 0xFFFD;

// length is at least 1 even when valid is false, which is what keeps the callers' loops moving
// forward.
struct Sequence {
  uint32_t codePoint = 0;
  size_t length = 0;  // bytes used; for an invalid sequence, its longest valid start (>= 1)
  bool valid = false;
};

// Decodes the multi-byte sequence at p[0] (p[0] >= 0x80, n >= 1 bytes available).
inline Sequence DecodeSequence(const unsigned char* p, size_t n) {
  const unsigned char b = p[0];
  // Length of the sequence and the allowed range of its second byte (rules out overlong
  // forms, surrogates and values above U+10FFFF).
  size_t len = 0;
  unsigned char lo = 0x80, hi = 0xBF;
  uint32_t cp = 0;
  if (b >= 0xC2 && b <= 0xDF) {
    len = 2;
    cp = b & 0x1F;
  } else if (b >= 0xE0 && b <= 0xEF) {
    len = 3;
    cp = b & 0x0F;
    if (b == 0xE0) lo = 0xA0;
    if (b == 0xED) hi = 0x9F;
  } else if (b >= 0xF0 && b <= 0xF4) {
    len = 4;
    cp = b & 0x07;
    if (b == 0xF0) lo = 0x90;
    if (b == 0xF4) hi = 0x8F;
  } else {
    // 80..C1 and F5..FF cannot start a sequence, so exactly one byte is given up.
    return {0, 1, false};
  }
  size_t k = 1;
  for (; k < len && k < n; ++k) {
    const unsigned char c = p[k];
    const unsigned char min = k == 1 ? lo : 0x80;
    const unsigned char max = k == 1 ? hi : 0xBF;
    if (c < min || c > max) break;
    cp = (cp << 6) | (c & 0x3F);
  }
  // Reached when the text ends early or a byte is out of range; k counts only the accepted bytes,
  // so for E2 82 41 it is 2 and the 41 is decoded afresh.
  if (k < len) return {0, k, false};
  return {cp, len, true};
}

// Expects a code point up to U+10FFFF that is no surrogate; it does not check, and Utf16ToUtf8
// replaces lone surrogates before calling it.
void AppendUtf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

}  // namespace

bool IsValidUtf8(std::string_view text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const size_t n = text.size();
  size_t i = 0;
  while (i < n) {
    if (p[i] < 0x80) {
      ++i;
      continue;
    }
    const Sequence s = DecodeSequence(p + i, n - i);
    if (!s.valid) return false;
    i += s.length;
  }
  return true;
}

std::u16string Utf8ToUtf16(std::string_view text) {
  std::u16string out;
  // Enough for the whole result: no sequence yields more units than it has bytes.
  out.reserve(text.size());
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const size_t n = text.size();
  size_t i = 0;
  while (i < n) {
    if (p[i] < 0x80) {
      out += static_cast<char16_t>(p[i]);
      ++i;
      continue;
    }
    const Sequence s = DecodeSequence(p + i, n - i);
    i += s.length;
    if (!s.valid) {
      out += kReplacement;
    } else if (s.codePoint >= 0x10000) {
      const uint32_t v = s.codePoint - 0x10000;
      out += static_cast<char16_t>(0xD800 + (v >> 10));
      out += static_cast<char16_t>(0xDC00 + (v & 0x3FF));
    } else {
      out += static_cast<char16_t>(s.codePoint);
    }
  }
  return out;
}

std::string Utf16ToUtf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const uint32_t u = text[i];
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
      AppendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (text[i + 1] - 0xDC00));
      ++i;
    } else if (u >= 0xD800 && u <= 0xDFFF) {
      AppendUtf8(out, kReplacement);
    } else {
      AppendUtf8(out, u);
    }
  }
  return out;
}

}  // namespace velmora::util
