// Where a buffer of UTF-8 may be cut for the console without splitting a character.
#include <gtest/gtest.h>

#include <string>

#include "service/console_text.h"

using velmora::service::CompleteUtf8Prefix;

namespace {

TEST(CompleteUtf8Prefix, KeepsBackOnlyAnUnfinishedLastCharacter) {
  struct Case {
    std::string bytes;
    std::size_t complete;
  };
  const Case cases[] = {
      {"", 0},
      {"abc", 3},
      {"a\xC3\xA7", 3},          // ç whole
      {"a\xC3", 1},              // ç's first byte only
      {"a\xE2\x82", 1},          // € missing its last byte
      {"a\xE2\x82\xAC", 4},      // € whole
      {"a\xF0\x9F\x98", 1},      // a four-byte character missing one byte
      {"a\xF0\x9F\x98\x80", 5},  // ...whole
      {"a\x80\x80", 3},          // stray continuation bytes: left to the converter
      {"a\xC3\xA7\xC3", 3},      // one whole, the next begun
      {"\xE2\x82\xAC\n", 4},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CompleteUtf8Prefix(c.bytes), c.complete) << testing::PrintToString(c.bytes);
  }
}

}  // namespace
