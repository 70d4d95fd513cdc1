#include "util/cipher.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// One code unit enciphered or deciphered with a one-unit key.
char16_t Enc(uint32_t text, uint32_t key) {
  return Cifra(std::u16string(1, static_cast<char16_t>(text)),
               std::u16string(1, static_cast<char16_t>(key)))[0];
}
char16_t Dec(uint32_t text, uint32_t key) {
  return Decifra(std::u16string(1, static_cast<char16_t>(text)),
                 std::u16string(1, static_cast<char16_t>(key)))[0];
}

TEST(Cifra, ThresholdsOfTheSum) {
  struct Case {
    uint32_t text, key;
    char16_t expected;
  } cases[] = {
      {93, 33, 126},            // sum 126 stays
      {94, 33, 32},             // sum 127 wraps to 32
      {188, 33, 126},           // sum 221 gives 126
      {189, 33, 32},            // sum 222 gives 32
      {0, 32, 32},              // small sums are kept
      {0xFFFF, 0xFFFF, 0xFF40}, // 131070 - 190 kept to 16 bits
  };
  for (const auto& c : cases)
    EXPECT_EQ(Enc(c.text, c.key), c.expected) << "sum " << c.text + c.key;
}

TEST(Decifra, ThresholdsOfTheDifference) {
  struct Case {
    uint32_t text, key;
    char16_t expected;
  } cases[] = {
      {65, 33, 32},     // difference 32 stays
      {64, 33, 126},    // 31 gives 126
      {33, 96, 32},     // -63 gives 32
      {32, 96, 126},    // -64 gives 126
      {0, 0xFFFF, 191}, // -65535 + 190 kept to 16 bits
  };
  for (const auto& c : cases)
    EXPECT_EQ(Dec(c.text, c.key), c.expected)
        << "difference " << static_cast<int>(c.text) - static_cast<int>(c.key);
}

TEST(Cifra, KeyPositionsRunInStepWithTheText) {
  const std::u16string key = u"AbZ";
  const std::u16string text = u"Velmora01 - texto";
  const std::u16string out = Cifra(text, key);
  ASSERT_EQ(out.size(), text.size());
  for (size_t j = 0; j < text.size(); ++j)
    EXPECT_EQ(out[j], Enc(text[j], key[j % key.size()])) << "position " << j;

  // A key longer than the text: only its first units matter.
  EXPECT_EQ(Cifra(u"ab", u"XYtail-that-is-never-used"), Cifra(u"ab", u"XY"));
}

TEST(Cifra, EveryCallStartsAtTheFirstKeyUnit) {
  const std::u16string key = u"Ky";
  const std::u16string text = u"abcdefgh";
  // First half of odd length: the second call restarts the key out of step.
  EXPECT_NE(Cifra(text.substr(0, 3), key) + Cifra(text.substr(3), key), Cifra(text, key));
  // First half a multiple of the key length: same result.
  EXPECT_EQ(Cifra(text.substr(0, 4), key) + Cifra(text.substr(4), key), Cifra(text, key));
}

TEST(Cifra, PrintableAsciiRoundTripsAndStaysPrintable) {
  std::string printable;
  for (char c = 32; c <= 126; ++c) printable += c;
  const std::vector<std::string> keys = {" ", "~", "a", "Velmora01", "chave com espacos~",
                                         "0123456789abcdefghijklmnopqrstuvwxyz!\"#$%&'()*+,-./"};
  for (const auto& key : keys) {
    const std::string enciphered = Cifra(printable, key);
    ASSERT_EQ(enciphered.size(), printable.size()) << key;
    for (char c : enciphered) EXPECT_TRUE(c >= 32 && c <= 126) << key;
    EXPECT_EQ(Decifra(enciphered, key), printable) << key;
  }
  EXPECT_NE(Decifra(Cifra(printable, "chave1"), "chave2"), printable);
}

TEST(Cifra, CharactersOutsidePrintableAsciiAreNotRestored) {
  for (const char* key : {"a", "Z", "9", "Chave123"})
    EXPECT_EQ(Decifra(Cifra("ç", key), key), ")") << key;
}

TEST(Cifra, EmptyInputs) {
  EXPECT_EQ(Cifra("", "key"), "");
  EXPECT_EQ(Decifra("", "key"), "");
  // An empty key leaves the text as it is.
  EXPECT_EQ(Cifra("texto", ""), "texto");
  EXPECT_EQ(Decifra("texto", ""), "texto");
}

TEST(IndiceString, FindsTheFirstExactMatch) {
  const std::vector<std::string> items = {"A", "b", "C", "b", ""};
  EXPECT_EQ(IndiceString("A", items), 0);
  EXPECT_EQ(IndiceString("b", items), 1);  // occurs twice: the lower index
  EXPECT_EQ(IndiceString("B", items), -1); // letter case counts
  EXPECT_EQ(IndiceString(" A", items), -1);  // no trimming
  EXPECT_EQ(IndiceString("", items), 4);
  EXPECT_EQ(IndiceString("A", {}), -1);
}

TEST(Base64, EncodesUtf8OrOneBytePerCharacter) {
  struct Case {
    const char* text;
    bool utf8;
    const char* expected;
  } cases[] = {
      {"", true, ""},
      {"", false, ""},
      {"Man", true, "TWFu"},
      {"Ma", false, "TWE="},
      {"M", true, "TQ=="},
      {"ã", true, "w6M="},  // two bytes in UTF-8
      {"ã", false, "4w=="}, // one byte
      {"€", false, "Pw=="}, // above 255: a question mark
      {"ação", false, "Yefjbw=="},
  };
  for (const auto& c : cases)
    EXPECT_EQ(CodificaBase64(c.text, c.utf8), c.expected) << c.text << " utf8=" << c.utf8;
}

TEST(Base64, DecodesCompleteGroupsOnly) {
  struct Case {
    const char* text;
    bool utf8;
    const char* expected;
  } cases[] = {
      {"", false, ""},
      {"TWFu", true, "Man"},
      {"TWE=", true, "Ma"},
      {"TQ==", true, "M"},
      {"TWFuTQ", true, "Man"},  // a trailing incomplete group is ignored
      {"TWFuT", true, "Man"},
      {"TWFuTWE", true, "Man"},
      {"w6M=", true, "ã"},
      {"4w==", false, "ã"},     // byte 227 is the code unit U+00E3
      {"Yefjbw==", false, "ação"},
      {"w6M=", false, "Ã£"},    // UTF-8 bytes taken one per character
      {"4w==", true, "\xEF\xBF\xBD"},  // not UTF-8: the replacement character
      {"TW\r\nFu", true, "Man"},  // line breaks are skipped
      {"TQ==TWFu", true, "M"},    // padding ends the data
  };
  for (const auto& c : cases)
    EXPECT_EQ(DecodificaBase64(c.text, c.utf8), c.expected) << c.text << " utf8=" << c.utf8;
}

TEST(Base64, RoundTrips) {
  for (const char* text : {"a", "ab", "abc", "Configuração de teste: 1.234,56", "\x01\x7F"}) {
    EXPECT_EQ(DecodificaBase64(CodificaBase64(text, true), true), text);
    EXPECT_EQ(DecodificaBase64(CodificaBase64(text, false), false), text);
  }
  EXPECT_EQ(DecodificaBase64(CodificaBase64("preço €5", false), false), "preço ?5");
}

TEST(Utf16, ConvertsBothWays) {
  EXPECT_EQ(Utf8ToUtf16("aç€"), (std::u16string{u'a', 0x00E7, 0x20AC}));
  const std::string emoji = "\xF0\x9F\x98\x80";  // U+1F600: a surrogate pair
  EXPECT_EQ(Utf8ToUtf16(emoji), (std::u16string{0xD83D, 0xDE00}));
  EXPECT_EQ(Utf16ToUtf8(Utf8ToUtf16(emoji)), emoji);
  // Invalid bytes, overlong forms and truncated sequences become U+FFFD.
  EXPECT_EQ(Utf8ToUtf16("a\xFF" "b"), (std::u16string{u'a', 0xFFFD, u'b'}));
  EXPECT_EQ(Utf8ToUtf16("\xC0\xAF"), (std::u16string{0xFFFD, 0xFFFD}));
  EXPECT_EQ(Utf8ToUtf16("\xE2\x82"), (std::u16string{0xFFFD}));
  EXPECT_EQ(Utf8ToUtf16("\xED\xA0\x80"), (std::u16string{0xFFFD, 0xFFFD, 0xFFFD}));
  // A lone surrogate cannot be written as UTF-8.
  EXPECT_EQ(Utf16ToUtf8(std::u16string{u'x', 0xD800}), "x\xEF\xBF\xBD");
}

}  // namespace
