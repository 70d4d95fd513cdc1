// UTF-8 validation and the UTF-8 <-> UTF-16 conversions, which share one decoder.
#include "util/utf8.h"

#include <gtest/gtest.h>

#include <string>

using namespace velmora::util;

namespace {

TEST(Utf16, ConvertsBothWays) {
  EXPECT_EQ(Utf8ToUtf16("aç€"), (std::u16string{u'a', 0x00E7, 0x20AC}));
  const std::string emoji = "\xF0\x9F\x98\x80";  // U+1F600: a surrogate pair
  EXPECT_EQ(Utf8ToUtf16(emoji), (std::u16string{0xD83D, 0xDE00}));
  EXPECT_EQ(Utf16ToUtf8(Utf8ToUtf16(emoji)), emoji);
  // Invalid bytes, overlong forms and truncated sequences become U+FFFD.
  EXPECT_EQ(Utf8ToUtf16("a\xFF"
                        "b"),
            (std::u16string{u'a', 0xFFFD, u'b'}));
  EXPECT_EQ(Utf8ToUtf16("\xC0\xAF"), (std::u16string{0xFFFD, 0xFFFD}));
  EXPECT_EQ(Utf8ToUtf16("\xE2\x82"), (std::u16string{0xFFFD}));
  EXPECT_EQ(Utf8ToUtf16("\xED\xA0\x80"), (std::u16string{0xFFFD, 0xFFFD, 0xFFFD}));
  // A lone surrogate cannot be written as UTF-8.
  EXPECT_EQ(Utf16ToUtf8(std::u16string{u'x', 0xD800}), "x\xEF\xBF\xBD");
}

TEST(Utf8, ValidityAgreesWithTheConversion) {
  struct Case {
    std::string text;
    bool valid;
  } const cases[] = {
      {"", true},
      {"plain ASCII", true},
      {"ação €", true},
      {"\x7F", true},
      {"\xC2\x80", true},          // U+0080, the first two-byte value
      {"\xEF\xBF\xBF", true},      // U+FFFF
      {"\xF0\x90\x80\x80", true},  // U+10000, the first four-byte value
      {"\xF4\x8F\xBF\xBF", true},  // U+10FFFF, the last value
      {"\x80", false},             // a continuation byte alone
      {"\xC0\xAF", false},         // overlong "/"
      {"\xC1\xBF", false},
      {"\xE0\x9F\xBF", false},      // overlong three-byte form
      {"\xF0\x8F\xBF\xBF", false},  // overlong four-byte form
      {"\xED\xA0\x80", false},      // a surrogate
      {"\xED\xBF\xBF", false},
      {"\xF4\x90\x80\x80", false},  // above U+10FFFF
      {"\xF5\x80\x80\x80", false},
      {"\xF8\x88\x80\x80\x80", false},
      {"\xFF", false},
      {"\xE2\x82", false},  // cut short
      {"\xE2\x82"
       "a",
       false},
      {"ok\xC3", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsValidUtf8(c.text), c.valid) << c.text;
    // None of the texts holds U+FFFD itself, so a replacement marks an invalid sequence.
    const bool replaced = Utf8ToUtf16(c.text).find(char16_t{0xFFFD}) != std::u16string::npos;
    EXPECT_EQ(replaced, !c.valid) << c.text;
    if (c.valid) {
      EXPECT_EQ(Utf16ToUtf8(Utf8ToUtf16(c.text)), c.text);
    }
  }
}

}  // namespace
