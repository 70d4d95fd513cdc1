// The peer's exclusion condition of a table export: what passes, what it is rewritten to, and
// what is refused before any statement is built.
#include "util/sql_condition.h"

#include <gtest/gtest.h>

#include <string>

using namespace velmora::util;

namespace {

// The accepted texts depend on this spelling: cod_loja and [preço] come out as [COD_LOJA] and
// [Preço], so a match ignores case, even in the accented name, and the output takes the name from
// here. Adding a name that the refusal cases use as unknown would break them.
const std::vector<std::string> kColunas = {"COD_LOJA", "DESCRICAO", "x", "y", "z", "a", "Preço"};

TEST(ValidaCondicaoColunas, AcceptsConditionsOnTheColumnsAndRebuildsThem) {
  const struct {
    const char* texto;
    // The exact rebuilt text, spacing included: keywords in lower case, names in brackets, one
    // space around operators. The signs of "- -1" must stay apart as "- - 1", because "--" would
    // start a comment in SQL. An empty or blank text is accepted and gives an empty condition.
    const char* sql;
  } casos[] = {
      {"COD_LOJA = 2", "[COD_LOJA] = 2"},
      {"  cod_loja=2\t", "[COD_LOJA] = 2"},
      {"[COD_LOJA] in (1, 2)", "[COD_LOJA] in (1, 2)"},
      {"descricao like 'A%'", "[DESCRICAO] like 'A%'"},
      {"x is not null and (y <> 'it''s' or z between 1 and 3)",
       "[x] is not null and ([y] <> 'it''s' or [z] between 1 and 3)"},
      {"NOT (a IS NULL) OR a NOT IN (-1, 2.5, N'b', null)",
       "not ([a] is null) or [a] not in (-1, 2.5, N'b', null)"},
      {"x not between -1 and y*2 and z not like N'%'';--%'",
       "[x] not between - 1 and [y] * 2 and [z] not like N'%'';--%'"},
      {"a != .5 and a>=1. and a<=x+y-z/2 and a < - -1",
       "[a] != .5 and [a] >= 1. and [a] <= [x] + [y] - [z] / 2 and [a] < - - 1"},
      {"[preço] > 0", "[Preço] > 0"},
      {"a = ';--' or a = '/*\"'", "[a] = ';--' or [a] = '/*\"'"},
      {"", ""},
      {" \r\n ", ""},
  };
  for (const auto& caso : casos) {
    const CondicaoColunas r = ValidaCondicaoColunas(SqlDialect::TSql, caso.texto, kColunas);
    EXPECT_TRUE(r.aceita) << caso.texto << ": " << r.erro;
    EXPECT_EQ(r.sql, caso.sql) << caso.texto;
    EXPECT_EQ(r.erro, "") << caso.texto;
  }
}

TEST(ValidaCondicaoColunas, RefusesEverythingElseWithItsReason) {
  // 33 levels, one more than the limit; the last test shows that 32 pass.
  const std::string fundo = std::string(33, '(') + "a = 1" + std::string(33, ')');
  std::string muitosSinais = "a = ";
  // The space after each sign matters: joined signs would read as "--" and be refused as a
  // comment, not for their depth.
  for (int i = 0; i < 40; ++i) muitosSinais += "- ";
  muitosSinais += "1";
  std::string nots;
  // Without any parenthesis, a chain of 40 nots must still count as nesting.
  for (int i = 0; i < 40; ++i) nots += "not ";
  nots += "a = 1";
  // Grows by 9 characters a turn from 5, so with the limit of 4000 it stops at 5 + 444 * 9 = 4001,
  // just one over. The chain is flat, so only its length can refuse it.
  std::string longo = "a = 1";
  while (longo.size() <= kMaxCondicaoTexto) longo += " or a = 1";
  const struct {
    // A std::string, not a const char*, because one case ends in a NUL byte: a C string would stop
    // before it and leave the valid "a = 1".
    std::string texto;
    const char* motivo;
  } casos[] = {
      {"1=1) or (1=1", "parênteses desbalanceados"},
      {"(a = 1", "parênteses desbalanceados"},
      {"a in (1, 2", "parênteses desbalanceados"},
      {"COD_LOJA = 2; drop table x", "ponto e vírgula não é permitido"},
      {"COD_LOJA = (select 1)", "termo inesperado '('"},
      {"COD_LOJA in (select COD_LOJA from LOJA)", "termo inesperado 'select'"},
      {"unknown_col = 1", "coluna desconhecida 'unknown_col'"},
      {"[unknown col] = 1", "coluna desconhecida '[unknown col]'"},
      {"a = 1 --", "comentário não é permitido"},
      {"a = 1 /* x */", "comentário não é permitido"},
      {"a = \"x\"", "aspas duplas não são permitidas"},
      {"\"a\" = 1", "aspas duplas não são permitidas"},
      {"upper(a) = 'X'", "chamada de função não é permitida: 'upper'"},
      {"a = char(39)", "chamada de função não é permitida: 'char'"},
      {"a = 1 union select 1", "termo inesperado 'union'"},
      {"a = 1 or exec('x')", "chamada de função não é permitida: 'exec'"},
      {"a = @x", "caractere não permitido '@'"},
      {"a = `x`", "caractere não permitido '`'"},
      {"a = 'x", "texto entre aspas sem fim"},
      {"a = 'x'' or 1=1", "texto entre aspas sem fim"},
      {"[a = 1", "nome entre colchetes sem fim"},
      {"a = 0x41", "número inválido '0x'"},
      {"a = 1e5", "número inválido '1e'"},
      {"a = 1.2.3", "número inválido '1.2.'"},
      {"a like x", "termo inesperado 'x'"},
      {"a in (x)", "termo inesperado 'x'"},
      {"a = (1 + 2)", "termo inesperado '('"},
      {"a", "condição incompleta"},
      {"a =", "condição incompleta"},
      {"a is 1", "termo inesperado '1'"},
      {"a x", "esperada uma comparação em vez de 'x'"},
      {"a = 1 and", "condição incompleta"},
      {"a = 1 a = 2", "termo inesperado 'a'"},
      {"not", "condição incompleta"},
      {"a between 1 or 2", "termo inesperado 'or'"},
      {std::string("a = 1\0", 6), "caractere não permitido '\\x00'"},
      {fundo, "mais de 32 níveis de aninhamento"},
      {nots, "mais de 32 níveis de aninhamento"},
      {muitosSinais, "mais de 32 níveis de aninhamento"},
      {longo, "texto acima de 4000 caracteres"},
  };
  for (const auto& caso : casos) {
    const CondicaoColunas r = ValidaCondicaoColunas(SqlDialect::TSql, caso.texto, kColunas);
    EXPECT_FALSE(r.aceita) << caso.texto << " -> " << r.sql;
    // A refusal leaves sql empty, just as an accepted blank text does, so only aceita tells the
    // two apart.
    EXPECT_EQ(r.sql, "") << caso.texto;
    EXPECT_EQ(r.erro, std::string("Condição de exceção recusada: ") + caso.motivo) << caso.texto;
  }
}

TEST(ValidaCondicaoColunas, SQLiteReadsEveryTextAsUnicodeAndHasNoNPrefix) {
  const CondicaoColunas r =
      ValidaCondicaoColunas(SqlDialect::SQLite, "a in (N'b', 'c') or x like n'%'", kColunas);
  // Both N and n are dropped before the quote. A refusal would show here as an empty sql, with its
  // reason printed.
  EXPECT_EQ(r.sql, "[a] in ('b', 'c') or [x] like '%'") << r.erro;
}

TEST(ValidaCondicaoColunas, ThirtyTwoLevelsStillPassAndLongNamesAreCutInTheMessage) {
  const std::string fundo = std::string(32, '(') + "a = 1" + std::string(32, ')');
  EXPECT_TRUE(ValidaCondicaoColunas(SqlDialect::TSql, fundo, kColunas).aceita);
  // The name has 40 characters but 42 bytes in UTF-8. The message keeps 38 + 2 = 40 bytes, ending
  // on a whole ç, and puts "..." for the rest.
  const CondicaoColunas r =
      ValidaCondicaoColunas(SqlDialect::TSql, std::string(38, 'c') + "çç = 1", kColunas);
  EXPECT_EQ(r.erro,
            "Condição de exceção recusada: coluna desconhecida '" + std::string(38, 'c') + "ç...'");
}

}  // namespace
