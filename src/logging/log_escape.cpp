#include "logging/log_escape.h"

#include "util/utf8.h"

namespace velmora::logging {

using namespace velmora::util;

namespace {

constexpr char kHex[] = "0123456789ABCDEF";

// The C1 controls (U+0080..U+009F: C2 80..C2 9F) and U+2028, U+2029 (E2 80 A8, E2 80 A9): some
// viewers break lines at them. `i` is at a byte >= 0x80 of valid UTF-8; returns the sequence's
// length when it is one of them, else 0.
inline size_t UnicodeBreakAt(std::string_view text, size_t i, char* code) {
  const auto b0 = static_cast<unsigned char>(text[i]);
  if (b0 == 0xC2 && i + 1 < text.size()) {
    const auto b1 = static_cast<unsigned char>(text[i + 1]);
    if (b1 >= 0x80 && b1 <= 0x9F) {
      code[0] = '0';
      code[1] = '0';
      code[2] = kHex[b1 >> 4];
      code[3] = kHex[b1 & 0xF];
      return 2;
    }
  } else if (b0 == 0xE2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80) {
    const auto b2 = static_cast<unsigned char>(text[i + 2]);
    if (b2 == 0xA8 || b2 == 0xA9) {
      code[0] = '2';
      code[1] = '0';
      code[2] = '2';
      code[3] = b2 == 0xA8 ? '8' : '9';
      return 3;
    }
  }
  return 0;
}

inline bool IsControl(unsigned char c) { return c < 0x20 || c == 0x7F; }

// Escapes the controls of a text that is valid UTF-8.
std::string EscapeControls(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 16);
  char code[4];
  for (size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (IsControl(c)) {
      switch (c) {
        case '\r':
          out += "\\r";
          break;
        case '\n':
          out += "\\n";
          break;
        case '\t':
          out += "\\t";
          break;
        default:
          out += "\\x";
          out += kHex[c >> 4];
          out += kHex[c & 0xF];
      }
    } else if (c >= 0x80) {
      if (const size_t n = UnicodeBreakAt(text, i, code)) {
        out += "\\u";
        out.append(code, 4);
        i += n - 1;
      } else {
        out += static_cast<char>(c);
      }
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

}  // namespace

bool NeedsLogEscape(std::string_view text) {
  bool nonAscii = false;
  for (char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (IsControl(c)) return true;
    nonAscii |= c >= 0x80;
  }
  if (!nonAscii) return false;
  if (!IsValidUtf8(text)) return true;
  char code[4];
  for (size_t i = 0; i < text.size(); ++i) {
    if (static_cast<unsigned char>(text[i]) >= 0x80 && UnicodeBreakAt(text, i, code)) return true;
  }
  return false;
}

std::string ValidUtf8(std::string_view text) {
  if (IsValidUtf8(text)) return std::string(text);
  return Utf16ToUtf8(Utf8ToUtf16(text));
}

std::string EscapeLogValue(std::string_view text) {
  if (!NeedsLogEscape(text)) return std::string(text);
  if (IsValidUtf8(text)) return EscapeControls(text);
  return EscapeControls(ValidUtf8(text));
}

}  // namespace velmora::logging
