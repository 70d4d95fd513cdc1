/*
 * Builds the SQL texts whose wording depends on the database backend, and rewrites select lists so
 * that SQLite answers with the member names SQL Server would use. The builders only assemble
 * strings; running them and binding named parameters such as :banco is left to the caller. The
 * rewriting works in two passes over the list: the first finds the item boundaries and gives up on
 * text it cannot follow, the second inserts an alias after each plain column and copies everything
 * else byte for byte. No state is kept between calls.
 */
#include "database/sql_dialect.h"

#include <cctype>
#include <vector>

namespace velmora::database {

using namespace velmora::util;

namespace sql_dialect {

std::string MultilojaId(bool forcarEmpresaReal) {
  std::string sql =
      "select ID from LOJA where (NOME_BANCO = :banco or CNPJ = :banco) and FLG_ATIVO = 'T'";
  // Appending works only because the OR in the base text is parenthesised; otherwise this filter
  // would bind to the CNPJ branch alone.
  if (forcarEmpresaReal) sql += " and FLG_EMPRESA_REAL = 'T'";
  return sql;
}

// Both bounds are inclusive. In the SQLite text, entries add and exits subtract, so an E of 10 and
// an S of 3 give QTDE 7; a product without movements yields no row, while a stock code missing
// from EST_TIPO keeps its row with a null DESC_ESTOQUE.
std::string PosicaoEstoqueProd(SqlDialect dialect, int ini, int fin) {
  if (dialect == SqlDialect::TSql)
    return "exec SP_PALVO_POSICAO_ESTOQUE_PROD " + std::to_string(ini) + ", " +
           std::to_string(fin) + " ";
  // The members as the procedure names them on SQL Server.
  return "SELECT P.COD_PROD AS COD_PROD, P.DESCRICAO AS DESCRICAO, M.COD_ESTOQUE AS COD_ESTOQUE, "
         "T.DESCRICAO AS DESC_ESTOQUE, "
         "SUM(CASE WHEN M.FLG_TIPO_MOV = 'E' THEN M.QUANTIDADE "
         "WHEN M.FLG_TIPO_MOV = 'S' THEN 0 - M.QUANTIDADE ELSE 0 END) AS QTDE "
         "FROM PRODUTO P INNER JOIN PRODUTO_MOVIMENTACAO M ON M.COD_PROD = P.COD_PROD "
         "LEFT JOIN EST_TIPO T ON T.COD_TIPO_ESTOQUE = M.COD_ESTOQUE "
         "WHERE P.COD_PROD BETWEEN " +
         std::to_string(ini) + " AND " + std::to_string(fin) +
         " GROUP BY P.COD_PROD, P.DESCRICAO, M.COD_ESTOQUE, T.DESCRICAO "
         "ORDER BY P.COD_PROD, M.COD_ESTOQUE";
}

// The argument is pasted in verbatim, so it must already be a valid SQL expression.
std::string EstoqueTotal(SqlDialect dialect, const std::string& argument) {
  return (dialect == SqlDialect::TSql ? "dbo.UDF_PALVO_ESTOQUE_TOTAL("
                                      : "UDF_PALVO_ESTOQUE_TOTAL(") +
         argument + ")";
}

std::string DateTimeDaysAgo(SqlDialect dialect, int days) {
  if (dialect == SqlDialect::TSql) return "(getdate() - " + std::to_string(days) + ")";
  // The sign is flipped because SQLite takes a signed offset: 90 becomes '-90 days'. Without
  // 'localtime' the result would be in UTC, unlike getdate().
  return "datetime('now','localtime','" + std::to_string(-days) + " days')";
}

std::string Today(SqlDialect dialect) {
  return dialect == SqlDialect::TSql ? "cast(getdate() as date)" : "date('now','localtime')";
}

namespace {

bool IdentifierStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool IdentifierChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$';
}

// The end (one past) of the quoted section that starts at `i` ('...', "...", [...] or `...`;
// a doubled closing quote stays inside), or npos when it is not closed.
size_t QuotedEnd(std::string_view s, size_t i) {
  const char close = s[i] == '[' ? ']' : s[i];
  for (size_t j = i + 1; j < s.size(); ++j) {
    if (s[j] != close) continue;
    // Only quotes escape themselves by doubling; a bracketed name ends at its first ']'.
    if (close != ']' && j + 1 < s.size() && s[j + 1] == close) {
      ++j;
      continue;
    }
    return j + 1;
  }
  return std::string_view::npos;
}

bool SameWord(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(a[i])) !=
        std::toupper(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

// The column name of `item` when it is a plain column reference ("c", "t.c", "s.t.c", any part
// quoted), unquoted; empty otherwise.
std::string PlainColumnName(std::string_view item) {
  std::string last;
  bool lastQuoted = false;
  size_t i = 0;
  for (int parts = 0;; ++parts) {
    // Reached at the start of each part, so an empty item, a trailing dot ("t.") and a fourth part
    // ("a.b.c.d") are all refused.
    if (i >= item.size() || parts == 3) return {};
    size_t end;
    if (item[i] == '"' || item[i] == '[' || item[i] == '`') {
      end = QuotedEnd(item, i);
      // A length of 2 is just the pair of quotes, an empty name.
      if (end == std::string_view::npos || end - i < 3) return {};
      const char q = item[i];
      last.clear();
      for (size_t j = i + 1; j + 1 < end; ++j) {
        last += item[j];
        if (q != '[' && item[j] == q) ++j;  // a doubled quote is one character
      }
      lastQuoted = true;
    } else if (IdentifierStart(item[i])) {
      end = i;
      while (end < item.size() && IdentifierChar(item[end])) ++end;
      last.assign(item.substr(i, end - i));
      lastQuoted = false;
    } else {
      return {};
    }
    i = end;
    if (i == item.size()) break;
    // Anything but a dot after a name, such as the space in "c n" or the parenthesis in "count(",
    // means an alias or expression.
    if (item[i] != '.') return {};
    ++i;
  }
  // Literals that read like names are not column references.
  if (!lastQuoted)
    for (std::string_view literal :
         {"NULL", "TRUE", "FALSE", "CURRENT_DATE", "CURRENT_TIME", "CURRENT_TIMESTAMP"})
      if (SameWord(last, literal)) return {};
  return last;
}

std::string AliasText(const std::string& name) {
  std::string out = " as \"";
  for (char c : name) {
    out += c;
    if (c == '"') out += '"';
  }
  return out + '"';
}

}  // namespace

std::string AliasPlainColumns(std::string_view list) {
  // Items are split at the commas outside parentheses and quotes; a text this cannot follow
  // (unbalanced, or with comments) goes back unchanged.
  std::vector<std::pair<size_t, size_t>> items;
  size_t start = 0;
  int depth = 0;
  for (size_t i = 0; i < list.size();) {
    const char c = list[i];
    if (c == '\'' || c == '"' || c == '[' || c == '`') {
      const size_t end = QuotedEnd(list, i);
      if (end == std::string_view::npos) return std::string(list);
      i = end;
      continue;
    }
    // A comment could hide commas or quotes, and an alias added after a trailing one would be
    // commented out.
    if ((c == '-' && i + 1 < list.size() && list[i + 1] == '-') ||
        (c == '/' && i + 1 < list.size() && list[i + 1] == '*'))
      return std::string(list);
    if (c == '(') ++depth;
    if (c == ')' && --depth < 0) return std::string(list);
    if (c == ',' && depth == 0) {
      items.emplace_back(start, i);
      start = i + 1;
    }
    ++i;
  }
  if (depth != 0) return std::string(list);
  items.emplace_back(start, list.size());

  std::string out;
  size_t copied = 0;
  for (size_t n = 0; n < items.size(); ++n) {
    size_t a = items[n].first, b = items[n].second;
    while (a < b && std::isspace(static_cast<unsigned char>(list[a]))) ++a;
    while (b > a && std::isspace(static_cast<unsigned char>(list[b - 1]))) --b;
    // The first item may begin with the set quantifier.
    if (n == 0) {
      for (std::string_view word : {"DISTINCT", "ALL"}) {
        // Requiring a blank after the word keeps a column such as all_items whole.
        if (b - a > word.size() && SameWord(list.substr(a, word.size()), word) &&
            std::isspace(static_cast<unsigned char>(list[a + word.size()]))) {
          a += word.size();
          while (a < b && std::isspace(static_cast<unsigned char>(list[a]))) ++a;
          break;
        }
      }
    }
    const std::string name = PlainColumnName(list.substr(a, b - a));
    if (name.empty()) continue;
    // Copies up to the item's trimmed end, so the alias lands before any blanks and the comma: "a
    // , b" becomes "a as \"a\" , b as \"b\"".
    out.append(list.substr(copied, b - copied));
    out += AliasText(name);
    copied = b;
  }
  out.append(list.substr(copied));
  return out;
}

}  // namespace sql_dialect

}  // namespace velmora::database
