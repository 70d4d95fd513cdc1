// SQL identifiers; the date and number literals are checked with the number and date texts.
#include "util/sql_text.h"

#include <gtest/gtest.h>

using namespace velmora::util;

namespace {

TEST(Colchetes, DoublesClosingBrackets) {
  EXPECT_EQ(Colchetes("PRODUTO"), "[PRODUTO]");
  EXPECT_EQ(Colchetes("a]b"), "[a]]b]");
  EXPECT_EQ(Colchetes("[x]"), "[[x]]]");
  EXPECT_EQ(Colchetes(""), "[]");
}

TEST(LiteralSQL, DoublesEveryQuoteAndAppends) {
  EXPECT_EQ(LiteralSQL("PRODUTO"), "'PRODUTO'");
  EXPECT_EQ(LiteralSQL("it's"), "'it''s'");
  EXPECT_EQ(LiteralSQL("'); drop table X --"), "'''); drop table X --'");
  EXPECT_EQ(LiteralSQL(""), "''");
  std::string out = "x=";
  AppendLiteralSQL(out, "''");
  EXPECT_EQ(out, "x=''''''");
}

}  // namespace
