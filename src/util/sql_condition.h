#pragma once
// A condition on one table's columns that comes from outside (a peer's "rows not to send"),
// checked against a small grammar and rebuilt from its tokens before it goes into a statement.
//
//   condition := or ; empty (blanks only) is no condition
//   or        := and { OR and }
//   and       := not { AND not }
//   not       := NOT not | '(' or ')' | predicate
//   predicate := value ( compare value
//                      | IS [NOT] NULL
//                      | [NOT] LIKE string
//                      | [NOT] IN '(' literal { ',' literal } ')'
//                      | [NOT] BETWEEN value AND value )
//   compare   := = | <> | != | < | <= | > | >=
//   value     := term { (+ | -) term }
//   term      := factor { (* | /) factor }
//   factor    := (+ | -) factor | column | literal
//   literal   := number | string | NULL | (+ | -) number
//   column    := identifier | [bracketed identifier], one of the table's (letter case aside)
//   string    := 'text' with '' for a quote, optionally N'text'
//   number    := digits [ . digits ] | . digits
//
// Nothing else passes: no other keyword, no function call, no other quoting, no ';', no
// comment, no parenthesised arithmetic; at most kMaxCondicaoTexto bytes and kMaxCondicaoNivel
// levels of nesting. The text returned names every column as the table spells it, in brackets
// (which SQLite reads too), and writes every string literal again (N'...' for SQL Server only:
// SQLite has no such prefix, its texts are all Unicode), so only those tokens, the listed
// keywords and operators and parentheses reach the statement.
#include <string>
#include <string_view>
#include <vector>

#include "util/sql_builder.h"

namespace velmora::util {

inline constexpr size_t kMaxCondicaoTexto = 4000;
inline constexpr int kMaxCondicaoNivel = 32;

struct CondicaoColunas {
  bool aceita = false;
  std::string sql;   // the condition to write into the statement; empty for no condition
  std::string erro;  // "Condição de exceção recusada: <motivo>" when refused
};

CondicaoColunas ValidaCondicaoColunas(SqlDialect dialect, std::string_view texto,
                                      const std::vector<std::string>& colunas);

}  // namespace velmora::util
