#include "util/sql_text.h"

#include "util/formats.h"

namespace velmora::util {

std::string DataSQL(TDateTime value) { return FormatDateTimePattern("yyyy-mm-dd", value); }

std::string DataHoraSQL(TDateTime value) {
  const DateTimeParts p = DecodeDateTime(value);
  if (p.hour == 0 && p.minute == 0 && p.second == 0 && p.millisecond == 0) return DataSQL(value);
  return FormatDateTimePattern("yyyy-mm-dd hh:nn:ss", value);
}

std::string DecimalSQL(double value) { return FormatFloatWith(value, '.'); }

std::string Colchetes(std::string_view identifier) {
  std::string out;
  out.reserve(identifier.size() + 2);
  out += '[';
  for (char c : identifier) {
    out += c;
    if (c == ']') out += ']';
  }
  out += ']';
  return out;
}

void AppendLiteralSQL(std::string& out, std::string_view text) {
  out += '\'';
  for (char c : text) {
    out += c;
    if (c == '\'') out += '\'';
  }
  out += '\'';
}

std::string LiteralSQL(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  AppendLiteralSQL(out, text);
  return out;
}

}  // namespace velmora::util
