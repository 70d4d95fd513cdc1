// JSON rows to SQL write statements. Any JSON rows either give one statement per row or the
// documented "Erro ao gerar SQL de ..." error. Without expression columns the statements are
// read back with the dialect's quoting rules: outside identifiers and string literals only the
// builder's own words and punctuation may appear, every literal is the text of a value sent and
// every identifier a name sent, so no value can ever be read as SQL.
#include <fuzzer/FuzzedDataProvider.h>

#include <boost/json.hpp>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "util/json_values.h"
#include "util/sql_builder.h"
#include "util/text.h"

using namespace velmora::util;

namespace json = boost::json;

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

bool IsWordChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// The words the builder writes itself, in lower case.
bool IsBuilderWord(std::string_view w) {
  static const std::set<std::string, std::less<>> kWords = {
      "insert", "into", "values", "select", "where", "not",  "exists", "from",
      "update", "set",  "if",     "else",   "is",    "null", "and",    "1"};
  return kWords.count(AsciiLowerCopy(w)) > 0;
}

// Reads a quoted token that starts at s[i] and ends with `close`; a doubled `close` stands for
// one when `doubled`. Returns its content and moves i past it; aborts when it is not closed.
std::string Quoted(std::string_view s, size_t& i, char close, bool doubled) {
  std::string content;
  for (++i; i < s.size(); ++i) {
    if (s[i] != close) {
      content += s[i];
    } else if (doubled && i + 1 < s.size() && s[i + 1] == close) {
      content += close;
      ++i;
    } else {
      ++i;
      return content;
    }
  }
  std::abort();  // an unterminated identifier or literal
}

// Reads one statement as the dialect's parser would tokenise it.
void CheckStatement(std::string_view s, SqlDialect dialect, const std::set<std::string>& names,
                    const std::set<std::string>& texts) {
  size_t i = 0;
  while (i < s.size()) {
    const char c = s[i];
    if (c == '\'') {
      Check(texts.count(Quoted(s, i, '\'', true)) > 0);
    } else if (c == '[') {
      // T-SQL doubles "]" inside brackets; SQLite has no escape there.
      Check(names.count(Quoted(s, i, ']', dialect == SqlDialect::TSql)) > 0);
    } else if (c == '"' && dialect == SqlDialect::SQLite) {
      Check(names.count(Quoted(s, i, '"', true)) > 0);
    } else if (IsWordChar(c)) {
      const size_t start = i;
      while (i < s.size() && IsWordChar(s[i])) ++i;
      Check(IsBuilderWord(s.substr(start, i - start)));
    } else {
      // Only the builder's punctuation: no comment, no operator, no other quote.
      Check(std::string_view(" (),=;").find(c) != std::string_view::npos);
      ++i;
    }
  }
}

std::vector<std::string> Names(FuzzedDataProvider& in) {
  std::vector<std::string> out(in.ConsumeIntegralInRange<size_t>(0, 3));
  for (std::string& n : out) n = in.ConsumeRandomLengthString(16);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  const SqlDialect dialect = in.ConsumeBool() ? SqlDialect::TSql : SqlDialect::SQLite;
  const int mode = in.ConsumeIntegralInRange(0, 2);
  const int exprMode = in.ConsumeIntegralInRange(0, 2);
  const std::string table = in.ConsumeRandomLengthString(16);
  const std::vector<std::string> keys = Names(in);
  const std::vector<std::string> excluded = Names(in);
  const std::string text = in.ConsumeRemainingBytesAsString();

  boost::system::error_code ec;
  json::value parsed = json::parse(text, ec);
  if (ec) return 0;
  json::array rows;
  if (parsed.is_array())
    rows = std::move(parsed.get_array());
  else
    rows.push_back(std::move(parsed));

  const ColunasExpressao expr = exprMode == 0   ? ColunasExpressao::Nenhuma()
                                : exprMode == 1 ? ColunasExpressao::Lista({"Expr"})
                                                : ColunasExpressao::Todas();
  std::vector<std::string> sql;
  try {
    switch (mode) {
      case 0:
        GerarSQLInsert(rows, table, keys, sql, expr, dialect);
        break;
      case 1:
        GerarSQLUpdate(rows, table, keys, excluded, sql, expr, dialect);
        break;
      default:
        GerarSQLUpsert(rows, table, keys, excluded, sql, expr, dialect);
        break;
    }
  } catch (const std::runtime_error& e) {
    // The one documented failure: an element that is not an object.
    Check(std::string_view(e.what()).starts_with("Erro ao gerar SQL de "));
    for (const json::value& row : rows)
      if (!row.is_object()) return 0;
    std::abort();
  }
  Check(sql.size() == rows.size());
  if (expr.modo != ColunasExpressao::Modo::Nenhuma) return 0;

  std::set<std::string> names = {table};
  names.insert(keys.begin(), keys.end());
  std::set<std::string> texts;
  for (const json::value& row : rows) {
    for (const auto& kv : row.get_object()) {
      names.insert(RemoveAspas(kv.key()));
      texts.insert(JSONTexto(&kv.value()));
    }
  }
  for (const std::string& statement : sql) CheckStatement(statement, dialect, names, texts);
  return 0;
}
