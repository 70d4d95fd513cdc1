// The escapes for reply texts and for the central service.
#include <gtest/gtest.h>

#include <string>

#include "util/text_escape.h"

using namespace velmora::util;

namespace {

struct EscapeCase {
  std::string in;
  std::string out;
};

TEST(EscapaJSON, ReplacementTable) {
  const EscapeCase cases[] = {
      {R"(C:\dir)", R"(C:\\dir)"},
      {"a\tb\r\nc", R"(a\tb\r\nc)"},
      {"\xE2\x80\x99x\xE2\x80\x98", "'x'"},    // typographic single quotes
      {"\xE2\x80\x9Cx\xE2\x80\x9D", "\"x\""},  // typographic double quotes
      {R"(diz "oi")", R"(diz "oi")"},          // the reply writer escapes plain quotes
      {"d'água ação", "d'água ação"},
      {"\xE2\x80\x94", "\xE2\x80\x94"},  // other punctuation of that block stays
      {"fim\xE2\x80", "fim\xE2\x80"},    // a cut sequence stays as it is
      {std::string("a\x01"
                   "b"),
       std::string("a\x01"
                   "b")},
      {"", ""},
  };
  for (const EscapeCase& c : cases) EXPECT_EQ(EscapaJSON(c.in), c.out) << c.in;
}

TEST(EscapaTexto, ReplacementTable) {
  const EscapeCase cases[] = {
      {"'", R"(\\')"},
      {"%", R"(\\%)"},
      {"\"", R"(\\")"},
      {"\n", R"(\\n)"},
      {"\t\r", R"(\\t\\r)"},
      {R"(\)", R"(\\\\)"},
      {"\xE2\x80\x99", R"(\\')"},
      {"\xE2\x80\x98", R"(\\')"},
      {"\xE2\x80\x9C", R"(\\")"},
      {"\xE2\x80\x9D", R"(\\")"},
      {std::string("a\0b", 3), "ab"},
      {"100% d'água\n", R"(100\\% d\\'água\\n)"},
      {"sem nada", "sem nada"},
  };
  for (const EscapeCase& c : cases) EXPECT_EQ(EscapaTexto(c.in), c.out) << c.in;
}

}  // namespace
