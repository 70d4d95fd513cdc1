// The text helpers: the two letter-case rules, trimming, digits, counting and list lookup.
#include "util/text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace velmora::util;

namespace {

// Pins down the behaviour of the text helpers, mostly by running tables of inputs and expected
// results through them. Two case rules are kept apart: one folds ASCII letters only, the other
// also maps accented letters, and the same strings go through both to show where they part. The
// remaining tests fix the edges of searching, trimming, digit filtering, counting and list lookup,
// including empty input. The tests share no state, so they can run in any order.
TEST(NameCase, UpperTextAndSameTextCI) {
  // ÷ (U+00F7) and × (U+00D7) lie 0x20 apart, just like é and É, so a plain subtraction over that
  // range would wrongly turn one into the other. ÿ stays because its capital, Ÿ, is U+0178,
  // outside that block.
  EXPECT_EQ(UpperText("descrição çãõ éàü ÿ ß ÷ × abc"), "DESCRIÇÃO ÇÃÕ ÉÀÜ ÿ ß ÷ × ABC");
  EXPECT_EQ(UpperText("àáâãäåæçèéêëìíîïðñòóôõöøùúûüýþ"), "ÀÁÂÃÄÅÆÇÈÉÊËÌÍÎÏÐÑÒÓÔÕÖØÙÚÛÜÝÞ");
  struct Case {
    const char* a;
    const char* b;
    bool same;
  } const cases[] = {
      {"cod_prod", "COD_PROD", true},
      {"Descrição", "DESCRIÇÃO", true},
      {"cod", "cod ", false},
      {"cod", "coe", false},
      {"÷", "×", false},
      {"", "", true},
      {"ÿ", "Ÿ", false},
      {"a_1", "A_1", true},
  };
  for (const Case& c : cases) EXPECT_EQ(SameTextCI(c.a, c.b), c.same) << c.a << " / " << c.b;
}

TEST(NameCase, AsciiRuleLeavesAccentedLettersWhereTheNameRuleMapsThem) {
  // Callers choose one rule or the other; the two differ only outside ASCII.
  struct Case {
    const char* text;
    const char* asciiUpper;
    const char* asciiLower;
    const char* upperText;
  } const cases[] = {
      {"cod_Prod1", "COD_PROD1", "cod_prod1", "COD_PROD1"},
      {"ação", "AçãO", "ação", "AÇÃO"},
      {"AÇÃO", "AÇÃO", "aÇÃo", "AÇÃO"},
      {"ÿ ß ÷", "ÿ ß ÷", "ÿ ß ÷", "ÿ ß ÷"},
      {"", "", "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(AsciiUpperCopy(c.text), c.asciiUpper) << c.text;
    EXPECT_EQ(AsciiLowerCopy(c.text), c.asciiLower) << c.text;
    EXPECT_EQ(UpperText(c.text), c.upperText) << c.text;
  }
  EXPECT_TRUE(EqualsIgnoreCase("Basic", "bASIC"));
  // In UTF-8 ç is C3 A7 and Ç is C3 87; neither differing byte is an ASCII letter, so this rule
  // sees different text.
  EXPECT_FALSE(EqualsIgnoreCase("ação", "AÇÃO"));
  EXPECT_TRUE(SameTextCI("ação", "AÇÃO"));
  EXPECT_TRUE(StartsWithIgnoreCase("DSSESSION=1", "dssession"));
  EXPECT_FALSE(StartsWithIgnoreCase("dss", "dssession"));
}

TEST(NameCase, FindIgnoreCaseFindsTheFirstOccurrenceInAnyAsciiCase) {
  struct Case {
    std::string_view text, part;
    // Counted in bytes: in "/x/ÇÃO/dsmetadata" the Ç and Ã take two each, so the match starts at
    // 9, not 7.
    size_t expected;
  } const cases[] = {
      {"/datasnap/rest/DSAdmin/GetServerMethods", "DSADMIN", 15},
      {"tfacadepadrao.EchoString", "TFacadePadrao", 0},
      {"xx.TPadrao.TPADRAO", "tpadrao", 3},
      {"aaab", "aab", 1},  // a partial match just before the real one
      {"abc", "abcd", std::string_view::npos},
      {"abc", "", 0},
      {"", "", 0},
      {"", "a", std::string_view::npos},
      {"ação", "AÇÃO", std::string_view::npos},  // only ASCII letters fold
      {"/x/ÇÃO/dsmetadata", "DSMetadata", 9},    // byte offsets
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FindIgnoreCase(c.text, c.part), c.expected) << c.text << " / " << c.part;
  }
}

TEST(Trim, OnlyTheGivenCharactersAtBothEnds) {
  struct Case {
    const char* text;
    // A set of characters, not a sequence: " \t" strips spaces and tabs in any mix, and an empty
    // set strips nothing.
    const char* characters;
    const char* expected;
  } const cases[] = {
      {"  a b  ", " ", "a b"},
      {"\t a \t", " ", "\t a \t"},
      {"\t a \t", " \t", "a"},
      {"\r\n a=1 \r\n", " \t", "\r\n a=1 \r\n"},
      {"\r\n a=1 \r\n", " \t\r\n", "a=1"},
      {"   ", " ", ""},
      {"", " ", ""},
      {"x", "", "x"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Trim(c.text, c.characters), c.expected)
        << '[' << c.text << "] by [" << c.characters << ']';
}

TEST(SoNumeros, KeepsDigitsOnly) {
  EXPECT_EQ(SoNumeros("12.345.678/0001-90"), "12345678000190");
  EXPECT_EQ(SoNumeros("192.168.0.15"), "192168015");
  EXPECT_EQ(SoNumeros(""), "");
  EXPECT_EQ(SoNumeros("sem dígitos"), "");
}

TEST(ContaOcorrencias, CountsWithoutOverlap) {
  struct Case {
    // The part comes first here, while FindIgnoreCase takes the text first. In "aaa" the match at
    // 0 uses up two characters, leaving one, so "aa" counts once. An empty part counts as 0.
    const char* part;
    const char* text;
    int expected;
  } cases[] = {
      {"aa", "aaaa", 2}, {"aa", "aaa", 1}, {"aa", "", 0},
      {"", "abc", 0},    {"A", "aaa", 0},  {"erro", "erro; ERRO; erro", 2},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ContaOcorrencias(c.part, c.text), c.expected) << c.part << " in " << c.text;
}

TEST(IndiceString, FindsTheFirstExactMatch) {
  // The last item is empty on purpose: looking up "" must return its index, 4, rather than -1.
  const std::vector<std::string> items = {"A", "b", "C", "b", ""};
  EXPECT_EQ(IndiceString("A", items), 0);
  EXPECT_EQ(IndiceString("b", items), 1);    // occurs twice: the lower index
  EXPECT_EQ(IndiceString("B", items), -1);   // letter case counts
  EXPECT_EQ(IndiceString(" A", items), -1);  // no trimming
  EXPECT_EQ(IndiceString("", items), 4);
  EXPECT_EQ(IndiceString("A", {}), -1);
}

}  // namespace
