#include "util/cipher.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace velmora::util;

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
      {93, 33, 126},             // sum 126 stays
      {94, 33, 32},              // sum 127 wraps to 32
      {188, 33, 126},            // sum 221 gives 126
      {189, 33, 32},             // sum 222 gives 32
      {0, 32, 32},               // small sums are kept
      {0xFFFF, 0xFFFF, 0xFF40},  // 131070 - 190 kept to 16 bits
  };
  for (const auto& c : cases) EXPECT_EQ(Enc(c.text, c.key), c.expected) << "sum " << c.text + c.key;
}

TEST(Decifra, ThresholdsOfTheDifference) {
  struct Case {
    uint32_t text, key;
    char16_t expected;
  } cases[] = {
      {65, 33, 32},      // difference 32 stays
      {64, 33, 126},     // 31 gives 126
      {33, 96, 32},      // -63 gives 32
      {32, 96, 126},     // -64 gives 126
      {0, 0xFFFF, 191},  // -65535 + 190 kept to 16 bits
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
  const std::vector<std::string> keys = {" ",
                                         "~",
                                         "a",
                                         "Velmora01",
                                         "chave com espacos~",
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

}  // namespace
