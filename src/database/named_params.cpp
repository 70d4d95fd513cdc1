/*
 * Rewrites a statement with named parameters into one with positional markers, then lines the
 * values up with those markers. The first step is a single left-to-right scan that copies quoted
 * text and comments unchanged, so a colon inside them is not taken for a parameter. The second
 * looks up each collected name without regard to case. A name used twice is listed twice and so
 * yields its value twice, which keeps the nth value matched to the nth marker.
 */
#include "database/named_params.h"
#include "util/text.h"

#include <cctype>

namespace velmora::database {

using namespace velmora::util;

namespace {

// Bytes from 0x80 up count as name characters, so a UTF-8 accented name is not cut at its first
// accent.
bool NameChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '_' ||
         static_cast<unsigned char>(c) >= 0x80;
}

}  // namespace

PositionalSql ConverteParametros(std::string_view sql) {
  PositionalSql out;
  out.text.reserve(sql.size());
  size_t i = 0;
  const size_t n = sql.size();
  while (i < n) {
    char c = sql[i];
    if (c == '\'' || c == '"' || c == '[') {
      // Quoted literal or identifier: copied up to its closing character; a doubled closing
      // character stays inside.
      const char close = c == '[' ? ']' : c;
      size_t j = i + 1;
      while (j < n) {
        if (sql[j] == close) {
          if (j + 1 < n && sql[j + 1] == close) {
            j += 2;
            continue;
          }
          break;
        }
        ++j;
      }
      // An unterminated literal runs to the end of the text and is copied as it is.
      size_t end = j < n ? j + 1 : n;
      out.text.append(sql.substr(i, end - i));
      i = end;
    } else if (c == '-' && i + 1 < n && sql[i + 1] == '-') {
      size_t end = sql.find('\n', i);
      end = end == std::string_view::npos ? n : end;
      out.text.append(sql.substr(i, end - i));
      i = end;
    } else if (c == '/' && i + 1 < n && sql[i + 1] == '*') {
      size_t end = sql.find("*/", i + 2);
      end = end == std::string_view::npos ? n : end + 2;
      out.text.append(sql.substr(i, end - i));
      i = end;
    } else if (c == ':' && i + 1 < n && sql[i + 1] == ':') {
      // Both colons are consumed together; otherwise the second one in "::name" would start a
      // parameter.
      out.text.append("::");
      i += 2;
    } else if (c == ':' && i + 1 < n && NameChar(sql[i + 1])) {
      size_t j = i + 1;
      while (j < n && NameChar(sql[j])) ++j;
      out.names.emplace_back(sql.substr(i + 1, j - i - 1));
      out.text += '?';
      i = j;
    } else {
      out.text += c;
      ++i;
    }
  }
  return out;
}

// The pointers refer into `params`, which must outlive the returned vector.
std::vector<const ParamValue*> OrdenaParametros(const PositionalSql& positional,
                                                const Params& params) {
  std::vector<const ParamValue*> values;
  values.reserve(positional.names.size());
  for (const std::string& name : positional.names) {
    const ParamValue* found = nullptr;
    for (const Param& p : params)
      if (EqualsIgnoreCase(p.name, name)) {
        found = &p.value;
        break;
      }
    if (!found) throw DatabaseError("Parâmetro \"" + name + "\" sem valor.");
    values.push_back(found);
  }
  return values;
}

}  // namespace velmora::database
