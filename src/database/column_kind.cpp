#include "database/column_kind.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "util/formats.h"
#include "util/sql_text.h"
#include "util/text.h"

namespace velmora::database {

using namespace velmora::util;

namespace {

// An ASCII digit's value, or more than 9. Unlike std::isdigit, no look-up through the locale's
// table (a call for every character of every date a result reads).
unsigned DigitValue(char c) { return static_cast<unsigned char>(c) - unsigned{'0'}; }

bool ReadDigits(std::string_view s, size_t pos, size_t count, int& out) {
  if (pos + count > s.size()) return false;
  int v = 0;
  for (size_t i = pos; i < pos + count; ++i) {
    const unsigned d = DigitValue(s[i]);
    if (d > 9) return false;
    v = v * 10 + static_cast<int>(d);
  }
  out = v;
  return true;
}

// "hh:mm[:ss[.fff]]" from `pos` to the end of `s`.
bool ParseTimePart(std::string_view s, size_t pos, DateTimeParts& p) {
  if (!ReadDigits(s, pos, 2, p.hour) || pos + 2 >= s.size() || s[pos + 2] != ':' ||
      !ReadDigits(s, pos + 3, 2, p.minute))
    return false;
  size_t i = pos + 5;
  p.second = 0;
  p.millisecond = 0;
  if (i < s.size()) {
    if (s[i] != ':' || !ReadDigits(s, i + 1, 2, p.second)) return false;
    i += 3;
    if (i < s.size()) {
      if (s[i] != '.') return false;
      ++i;
      int ms = 0, digits = 0;
      while (i < s.size() && DigitValue(s[i]) <= 9) {
        if (digits < 3) {
          ms = ms * 10 + (s[i] - '0');
          ++digits;
        }
        ++i;
      }
      if (digits == 0 || i != s.size()) return false;
      while (digits++ < 3) ms *= 10;
      p.millisecond = ms;
    }
  }
  return p.hour < 24 && p.minute < 60 && p.second < 60;
}

void AppendHex(std::string_view bytes, std::string& out) {
  static const char* kHex = "0123456789ABCDEF";
  for (const char byte : bytes) {
    const auto c = static_cast<unsigned char>(byte);
    out += kHex[c >> 4];
    out += kHex[c & 15];
  }
}

}  // namespace

std::optional<ColumnKind> KindFromTypeName(std::string_view typeName) {
  const std::string t = AsciiUpperCopy(typeName);
  if (t.empty()) return std::nullopt;
  if (t.find("DATETIME") != std::string::npos || t.starts_with("TIMESTAMP"))
    return ColumnKind::DateTime;
  if (t.starts_with("DATE")) return ColumnKind::Date;
  if (t.starts_with("TIME")) return ColumnKind::Time;
  if (t.starts_with("BIT") || t.starts_with("BOOL")) return ColumnKind::Bit;
  if (t.find("INT") != std::string::npos) return ColumnKind::Integer;
  if (t.starts_with("DEC") || t.starts_with("NUMERIC") || t.find("MONEY") != std::string::npos ||
      t.starts_with("FLOAT") || t.starts_with("DOUBLE") || t.starts_with("REAL"))
    return ColumnKind::Decimal;
  if (t.starts_with("CHAR") || t.starts_with("NCHAR") || t.starts_with("CHARACTER"))
    return ColumnKind::FixedText;
  if (t.find("BLOB") != std::string::npos || t.find("BINARY") != std::string::npos ||
      t.starts_with("IMAGE"))
    return ColumnKind::Binary;
  return ColumnKind::Text;
}

namespace {

char* PutDate(const DateTimeParts& d, char* p) {
  p = PutDigits(p, static_cast<uint64_t>(d.day), 2);
  *p++ = '/';
  p = PutDigits(p, static_cast<uint64_t>(d.month), 2);
  *p++ = '/';
  return PutDigits(p, static_cast<uint64_t>(d.year), 4);
}

char* PutTime(const DateTimeParts& d, char* p) {
  p = PutDigits(p, static_cast<uint64_t>(d.hour), 2);
  *p++ = ':';
  p = PutDigits(p, static_cast<uint64_t>(d.minute), 2);
  *p++ = ':';
  return PutDigits(p, static_cast<uint64_t>(d.second), 2);
}

char* PutDateTime(const DateTimeParts& p, char* end) {
  end = PutDate(p, end);
  if (p.hour != 0 || p.minute != 0 || p.second != 0) {
    *end++ = ' ';
    end = PutTime(p, end);
  }
  return end;
}

}  // namespace

void AppendDate(const DateTimeParts& p, std::string& out) {
  char buf[16];
  out.append(buf, static_cast<size_t>(PutDate(p, buf) - buf));
}

void AppendTime(const DateTimeParts& p, std::string& out) {
  char buf[16];
  out.append(buf, static_cast<size_t>(PutTime(p, buf) - buf));
}

void AppendDateTime(const DateTimeParts& p, std::string& out) {
  char buf[32];
  out.append(buf, static_cast<size_t>(PutDateTime(p, buf) - buf));
}

bool ParseIsoDateTime(std::string_view s, DateTimeParts& p) {
  DateTimeParts r;
  if (s.size() >= 5 && s[2] == ':') {
    if (!ParseTimePart(s, 0, r)) return false;
    p = r;
    return true;
  }
  if (s.size() < 10 || s[4] != '-' || s[7] != '-' || !ReadDigits(s, 0, 4, r.year) ||
      !ReadDigits(s, 5, 2, r.month) || !ReadDigits(s, 8, 2, r.day))
    return false;
  if (r.month < 1 || r.month > 12 || r.day < 1 || r.day > 31) return false;
  r.hour = r.minute = r.second = r.millisecond = 0;
  if (s.size() > 10) {
    if ((s[10] != ' ' && s[10] != 'T') || !ParseTimePart(s, 11, r)) return false;
  }
  p = r;
  return true;
}

static_assert(kShortDisplayRoom >= kFloatTextRoom);

char* PutOtherShortDisplay(const CellValue& v, char* p) {
  switch (v.kind) {
    case ColumnKind::Single: {
      // Single precision carries about 7 significant digits; the display uses the process's
      // decimal comma. At most "-1,234567E-308".
      char buf[32];
      const int n = std::snprintf(buf, sizeof buf, "%.7G", v.real);
      for (int i = 0; i < n; ++i) *p++ = buf[i] == '.' ? ',' : buf[i];
      return p;
    }
    case ColumnKind::Bit:
      return v.bit ? std::copy_n("True", 4, p) : std::copy_n("False", 5, p);
    case ColumnKind::DateTime:
      return PutDateTime(v.date, p);
    case ColumnKind::Date:
      return PutDate(v.date, p);
    case ColumnKind::Time:
      return PutTime(v.date, p);
    default:
      return p;
  }
}

void AppendDisplayText(const CellValue& v, std::string& out) {
  if (ShortDisplay(v)) {
    char buf[kShortDisplayRoom];
    out.append(buf, static_cast<size_t>(PutShortDisplay(v, buf) - buf));
    return;
  }
  switch (v.kind) {
    case ColumnKind::FixedText: {
      std::string_view t = v.text;
      while (!t.empty() && t.back() == ' ') t.remove_suffix(1);
      out += t;
      return;
    }
    case ColumnKind::Binary:
      AppendHex(v.text, out);
      return;
    default:  // text, and a date that is not readable as one (as stored)
      out += v.text;
      return;
  }
}

}  // namespace velmora::database
