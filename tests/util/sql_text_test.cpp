// SQL identifiers; the date and number literals are checked with the number and date texts.
#include "util/sql_text.h"

#include <gtest/gtest.h>

namespace {

TEST(Colchetes, DoublesClosingBrackets) {
  EXPECT_EQ(Colchetes("PRODUTO"), "[PRODUTO]");
  EXPECT_EQ(Colchetes("a]b"), "[a]]b]");
  EXPECT_EQ(Colchetes("[x]"), "[[x]]]");
  EXPECT_EQ(Colchetes(""), "[]");
}

}  // namespace
