// The app reply body writer. Texts in these bodies were pre-escaped by EscapaJSON when they were
// read from the database, so a string is written as it is except that the double quote gets a
// backslash. The remaining control characters are escaped here so the body stays valid JSON:
// TAB, CR and LF (which only reach this point in texts that skipped EscapaJSON) as \t, \r, \n,
// and every other one as \u00XX.
#include "util/json_reply.h"

#include <charconv>
#include <cmath>

namespace velmora::util {

namespace json = boost::json;

namespace {

// Bytes that a string cannot carry as they are: the double quote and the control characters.
inline bool NeedsEscape(unsigned char c) { return c == '"' || c < 0x20; }

void AppendEscaped(unsigned char c, std::string& out) {
  static constexpr char kHex[] = "0123456789abcdef";
  switch (c) {
    case '"':
      out += "\\\"";
      return;
    case '\t':
      out += "\\t";
      return;
    case '\r':
      out += "\\r";
      return;
    case '\n':
      out += "\\n";
      return;
    default: {
      const char esc[6] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0xF]};
      out.append(esc, sizeof esc);
    }
  }
}

template <typename Number>
void AppendNumber(Number n, std::string& out) {
  char buf[32];
  const auto res = std::to_chars(buf, buf + sizeof buf, n);
  out.append(buf, res.ptr);
}

void Write(const json::value& v, std::string& out) {
  switch (v.kind()) {
    case json::kind::null:
      out += "null";
      break;
    case json::kind::bool_:
      out += v.get_bool() ? "true" : "false";
      break;
    case json::kind::int64:
      AppendNumber(v.get_int64(), out);
      break;
    case json::kind::uint64:
      AppendNumber(v.get_uint64(), out);
      break;
    case json::kind::double_: {
      const double d = v.get_double();
      if (std::isfinite(d))
        AppendNumber(d, out);  // shortest text that reads back the same number
      else
        out += "null";  // JSON has no infinities or NaN
      break;
    }
    case json::kind::string:
      EscreveTextoRespostaJSON(v.get_string(), out);
      break;
    case json::kind::array: {
      out += '[';
      bool first = true;
      for (const json::value& e : v.get_array()) {
        if (!first) out += ',';
        first = false;
        Write(e, out);
      }
      out += ']';
      break;
    }
    case json::kind::object: {
      out += '{';
      bool first = true;
      for (const auto& kv : v.get_object()) {
        if (!first) out += ',';
        first = false;
        EscreveTextoRespostaJSON(kv.key(), out);
        out += ':';
        Write(kv.value(), out);
      }
      out += '}';
      break;
    }
  }
}

}  // namespace

void EscreveTextoRespostaJSON(std::string_view text, std::string& out) {
  out += '"';
  // Copy runs of plain bytes in one append; most texts have nothing to escape.
  size_t runStart = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (!NeedsEscape(c)) continue;
    out.append(text.data() + runStart, i - runStart);
    AppendEscaped(c, out);
    runStart = i + 1;
  }
  out.append(text.data() + runStart, text.size() - runStart);
  out += '"';
}

void EscreveRespostaJSON(const json::value& v, std::string& out) { Write(v, out); }

std::string EscreveRespostaJSON(const json::value& v) {
  std::string out;
  out.reserve(256);
  Write(v, out);
  return out;
}

}  // namespace velmora::util
