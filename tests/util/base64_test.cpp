// Base64 of texts (UTF-8 or one byte per character), the lenient decoder of stored records
// and the strict one of credentials.
#include "util/base64.h"

#include <gtest/gtest.h>

#include <string>

using namespace velmora::util;

namespace {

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
      {"ã", true, "w6M="},   // two bytes in UTF-8
      {"ã", false, "4w=="},  // one byte
      {"€", false, "Pw=="},  // above 255: a question mark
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
      {"4w==", false, "ã"},  // byte 227 is the code unit U+00E3
      {"Yefjbw==", false, "ação"},
      {"w6M=", false, "Ã£"},           // UTF-8 bytes taken one per character
      {"4w==", true, "\xEF\xBF\xBD"},  // not UTF-8: the replacement character
      {"TW\r\nFu", true, "Man"},       // line breaks are skipped
      {"TQ==TWFu", true, "M"},         // padding ends the data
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

TEST(Base64, StrictDecodingOfWholeGroups) {
  struct Case {
    std::string encoded;
    bool ok;
    std::string bytes;
  } const cases[] = {
      {"", true, ""},
      {"YWJj", true, "abc"},
      {"YWI=", true, "ab"},  // the bytes that padding stands for are not data
      {"YQ==", true, "a"},
      {"YWJjYQ==", true, "abca"},
      {"AP8=", true, std::string("\0\xFF", 2)},
      {"YWJj\r\n\r\n", true, "abc"},  // line breaks after the last group
      {"YQ==\r\n\r\n", true, "a"},    // ... also after padding, which stays padding
      {"YWJ", false, ""},             // not whole groups
      {"TW\r\nFu", false, ""},        // the lenient decoder reads "Man" here
      {"YW J", false, ""},
      {"YWJj!!!!", false, ""},
      // "=" stands for no bits: inside the text it is malformed, not zero bits.
      {"cHJYW=YdvzWI", false, ""},  // found by fuzz_base64
      {"YW=j", false, ""},
      {"====", false, ""},
      {"YQ==YWJj", false, ""},
      // Blanks other than line breaks after the last group are outside the alphabet.
      {"YWJj    ", false, ""},
      {"YWJj\t---", false, ""},
      {"\r\n\r\n", false, ""},
  };
  for (const Case& c : cases) {
    std::string bytes = "left over";
    EXPECT_EQ(DecodeBase64Strict(c.encoded, bytes), c.ok) << c.encoded;
    if (c.ok) {
      EXPECT_EQ(bytes, c.bytes) << c.encoded;
      EXPECT_EQ(DecodeBase64Lenient(c.encoded), c.bytes) << c.encoded;
    }
  }
}

TEST(Base64, BytesRoundTripThroughBothDecoders) {
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  for (const std::string& bytes : {std::string(), std::string(1, '\0'), std::string("\xFF\xFE"),
                                   std::string("user:pa:ss"), all}) {
    const std::string encoded = EncodeBase64(bytes);
    EXPECT_EQ(encoded.size() % 4, 0u);
    EXPECT_EQ(DecodeBase64Lenient(encoded), bytes);
    std::string strict;
    EXPECT_TRUE(DecodeBase64Strict(encoded, strict));
    EXPECT_EQ(strict, bytes);
  }
}

}  // namespace
