// Escapes for reply texts and for the central service.
// The replacement tables are applied as ordered passes in their original form; no step creates
// a character that a later step of the same table replaces (except the final doubling of every
// backslash in EscapaTexto), so each table runs here as one pass with the combined result.
#include "util/text_escape.h"

namespace velmora::util {

namespace {

// The typographic quotes U+2018, U+2019, U+201C and U+201D are E2 80 98/99/9C/9D in UTF-8.
// Returns the plain quote that replaces the sequence at text[i], or '\0'.
inline char TypographicQuoteAt(std::string_view text, size_t i) {
  if (static_cast<unsigned char>(text[i]) != 0xE2 || i + 2 >= text.size() ||
      static_cast<unsigned char>(text[i + 1]) != 0x80)
    return '\0';
  switch (static_cast<unsigned char>(text[i + 2])) {
    case 0x98:
    case 0x99:
      return '\'';
    case 0x9C:
    case 0x9D:
      return '"';
    default:
      return '\0';
  }
}

}  // namespace

std::string EscapaJSON(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 8 + 4);
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\n':
        out += "\\n";
        break;
      default:
        if (const char q = TypographicQuoteAt(text, i)) {
          out += q;
          i += 2;
        } else {
          out += c;
        }
    }
  }
  return out;
}

std::string EscapaTexto(std::string_view text) {
  // Every backslash that the earlier steps write ends up doubled by the last step, so each
  // escape below carries two backslashes and a backslash of the text becomes four.
  std::string out;
  out.reserve(text.size() + text.size() / 4 + 4);
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (const char q = TypographicQuoteAt(text, i)) {
      c = q;
      i += 2;
    }
    switch (c) {
      case '\\':
        out += "\\\\\\\\";
        break;
      case '\'':
        out += "\\\\'";
        break;
      case '"':
        out += "\\\\\"";
        break;
      case '%':
        out += "\\\\%";
        break;
      case '\t':
        out += "\\\\t";
        break;
      case '\r':
        out += "\\\\r";
        break;
      case '\n':
        out += "\\\\n";
        break;
      case '\0':
        break;
      default:
        out += c;
    }
  }
  return out;
}

}  // namespace velmora::util
