// The value readers: one JSON value read as text, integer, decimal number or date-time. They
// never fail: an absent value, a null (JSON null or the text "null") or an unreadable text gives
// the kind's empty value.
#include "util/json_values.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "util/formats.h"

namespace velmora::util {

namespace json = boost::json;

namespace {

// True when `text` with its double quotes removed is exactly "null".
bool IsNullText(std::string_view text) {
  static constexpr std::string_view kNull = "null";
  size_t n = 0;
  for (char c : text) {
    if (c == '"') continue;
    if (n == kNull.size() || c != kNull[n]) return false;
    ++n;
  }
  return n == kNull.size();
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// An optional sign and decimal digits, within the 32-bit range.
bool ParseInt32(std::string_view t, int32_t& out) {
  if (!t.empty() && t.front() == '+') {
    t.remove_prefix(1);
    if (t.empty() || !IsDigit(t.front())) return false;
  }
  int32_t v = 0;
  const auto res = std::from_chars(t.data(), t.data() + t.size(), v, 10);
  if (res.ec != std::errc() || res.ptr != t.data() + t.size()) return false;
  out = v;
  return true;
}

// A decimal number written with `dec` as the decimal mark: blanks around it, an optional sign,
// digits with at most one decimal mark, an optional exponent. No thousands separators.
bool ParseDecimal(std::string_view t, char dec, double& out) {
  while (!t.empty() && t.front() == ' ') t.remove_prefix(1);
  while (!t.empty() && t.back() == ' ') t.remove_suffix(1);
  std::string norm;
  norm.reserve(t.size());
  size_t i = 0;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) {
    if (t[i] == '-') norm += '-';
    ++i;
  }
  size_t mantissaDigits = 0;
  bool seenMark = false;
  for (; i < t.size(); ++i) {
    const char c = t[i];
    if (IsDigit(c)) {
      norm += c;
      ++mantissaDigits;
    } else if (c == dec && !seenMark) {
      norm += '.';
      seenMark = true;
    } else {
      break;
    }
  }
  if (mantissaDigits == 0) return false;
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    norm += 'e';
    ++i;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) {
      if (t[i] == '-') norm += '-';
      ++i;
    }
    size_t expDigits = 0;
    for (; i < t.size() && IsDigit(t[i]); ++i, ++expDigits) norm += t[i];
    if (expDigits == 0) return false;
  }
  if (i != t.size()) return false;
  double v = 0;
  const auto res = std::from_chars(norm.data(), norm.data() + norm.size(), v);
  if (res.ec != std::errc() || res.ptr != norm.data() + norm.size() || !std::isfinite(v))
    return false;
  out = v;
  return true;
}

// Digits only, exactly `n` of them (n > 0).
bool ParseFixedDigits(std::string_view s, size_t n, int& out) {
  if (s.size() != n) return false;
  int v = 0;
  for (char c : s) {
    if (!IsDigit(c)) return false;
    v = v * 10 + (c - '0');
  }
  out = v;
  return true;
}

// One or two digits.
bool ParseShortNumber(std::string_view s, int& out) {
  return (s.size() == 1 || s.size() == 2) && ParseFixedDigits(s, s.size(), out);
}

// "hh:mm:ss" in 24 hours. Also accepted: "hh:mm", one-digit parts, and a fraction of a second
// after "." or "," (kept to the millisecond, further digits cut off). Empty means midnight.
bool ParseTimeOfDay(std::string_view s, DateTimeParts& p) {
  p.hour = p.minute = p.second = p.millisecond = 0;
  if (s.empty()) return true;
  const size_t c1 = s.find(':');
  if (c1 == std::string_view::npos || !ParseShortNumber(s.substr(0, c1), p.hour)) return false;
  std::string_view rest = s.substr(c1 + 1);
  const size_t c2 = rest.find(':');
  if (c2 == std::string_view::npos) return ParseShortNumber(rest, p.minute);
  if (!ParseShortNumber(rest.substr(0, c2), p.minute)) return false;
  rest = rest.substr(c2 + 1);
  const size_t frac = rest.find_first_of(".,");
  if (!ParseShortNumber(rest.substr(0, frac), p.second)) return false;
  if (frac == std::string_view::npos) return true;
  const std::string_view fd = rest.substr(frac + 1);
  if (fd.empty()) return false;
  int ms = 0;
  for (size_t i = 0; i < fd.size(); ++i) {
    if (!IsDigit(fd[i])) return false;
    if (i < 3) ms = ms * 10 + (fd[i] - '0');
  }
  for (size_t i = fd.size(); i < 3; ++i) ms *= 10;
  p.millisecond = ms;
  return true;
}

std::string_view Sub(std::string_view t, size_t pos, size_t n) {
  return pos >= t.size() ? std::string_view{} : t.substr(pos, n);
}

TDateTime ParseDateTimeText(std::string_view t) {
  // The three shapes are tested in order and the last that applies wins.
  enum { kNone, kDayFirst, kIso, kTimeOnly } shape = kNone;
  if (t.find('/') == 2) shape = kDayFirst;
  if (t.find('-') == 4) shape = kIso;
  if (t.find(':') == 2) shape = kTimeOnly;

  DateTimeParts p;
  switch (shape) {
    case kNone:
      return 0;
    case kDayFirst:
      if (!ParseFixedDigits(Sub(t, 0, 2), 2, p.day) ||
          !ParseFixedDigits(Sub(t, 3, 2), 2, p.month) ||
          !ParseFixedDigits(Sub(t, 6, 4), 4, p.year) || !ParseTimeOfDay(Sub(t, 11, t.npos), p))
        return 0;
      break;
    case kIso:
      // The 11th character (a space or "T") is skipped whatever it is.
      if (!ParseFixedDigits(Sub(t, 0, 4), 4, p.year) ||
          !ParseFixedDigits(Sub(t, 5, 2), 2, p.month) ||
          !ParseFixedDigits(Sub(t, 8, 2), 2, p.day) || !ParseTimeOfDay(Sub(t, 11, t.npos), p))
        return 0;
      break;
    case kTimeOnly:
      if (!ParseTimeOfDay(t, p)) return 0;
      break;
  }
  TDateTime out = 0;
  return TryEncodeDateTime(p, out) ? out : 0;
}

// The text t of a string value as the readers see it: its content with double quotes removed.
std::string TextOf(const json::value& v) { return RemoveAspas(v.get_string()); }

}  // namespace

std::string RemoveAspas(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text)
    if (c != '"') out += c;
  return out;
}

std::string JSONTexto(const json::value* v) {
  if (v == nullptr) return {};
  switch (v->kind()) {
    case json::kind::string: {
      const json::string& s = v->get_string();
      if (IsNullText(s)) return {};
      return std::string(s);
    }
    case json::kind::int64:
      // Integers keep their digits (also those of 12 or more characters).
      return std::to_string(v->get_int64());
    case json::kind::uint64:
      return std::to_string(v->get_uint64());
    case json::kind::double_:
      return FormatFloat(v->get_double());
    case json::kind::bool_:
      return v->get_bool() ? "true" : "false";
    default:  // null, object, array
      return {};
  }
}

int32_t JSONInteiro(const json::value* v) {
  if (v == nullptr) return 0;
  switch (v->kind()) {
    case json::kind::int64: {
      const int64_t i = v->get_int64();
      if (i < std::numeric_limits<int32_t>::min() || i > std::numeric_limits<int32_t>::max())
        return 0;
      return static_cast<int32_t>(i);
    }
    case json::kind::uint64: {
      const uint64_t u = v->get_uint64();
      return u > static_cast<uint64_t>(std::numeric_limits<int32_t>::max())
                 ? 0
                 : static_cast<int32_t>(u);
    }
    case json::kind::string: {
      int32_t out = 0;
      return ParseInt32(TextOf(*v), out) ? out : 0;
    }
    default:  // a double was written with a fraction or an exponent: not an integer
      return 0;
  }
}

double JSONDecimal(const json::value* v) {
  if (v == nullptr) return 0.0;
  switch (v->kind()) {
    case json::kind::int64:
      return static_cast<double>(v->get_int64());
    case json::kind::uint64:
      return static_cast<double>(v->get_uint64());
    case json::kind::double_:
      return std::isfinite(v->get_double()) ? v->get_double() : 0.0;
    case json::kind::string: {
      std::string t = TextOf(*v);
      // Either decimal mark is accepted: the other one is turned into the application's.
      const char dec = Formatos().DecimalSeparator;
      const char other = dec == ',' ? '.' : ',';
      for (char& c : t)
        if (c == other) c = dec;
      double out = 0.0;
      return ParseDecimal(t, dec, out) ? out : 0.0;
    }
    default:
      return 0.0;
  }
}

TDateTime JSONDataHora(const json::value* v) {
  if (v == nullptr || !v->is_string()) return 0;  // numbers and literals have none of the shapes
  const std::string t = TextOf(*v);
  return ParseDateTimeText(t);
}

ValorJSON JSONValor(TipoValor tipo, const json::value* v) {
  ValorJSON out;
  out.tipo = tipo;
  switch (tipo) {
    case TipoValor::tvInteiro:
      out.inteiro = JSONInteiro(v);
      break;
    case TipoValor::tvDecimal:
      out.decimal = JSONDecimal(v);
      break;
    case TipoValor::tvDataHora:
      out.dataHora = JSONDataHora(v);
      break;
    case TipoValor::tvTexto:
      out.texto = JSONTexto(v);
      break;
  }
  return out;
}

}  // namespace velmora::util
