// The additive cipher of stored passwords and the configuration copy. Deciphering arbitrary
// text keeps its length; printable ASCII enciphered and deciphered with the same non-empty key
// comes back unchanged (any key over UTF-16, a printable key over UTF-8), and with a printable
// key its cipher text stays printable.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "util/cipher.h"
#include "util/utf8.h"

using namespace velmora::util;

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

bool Printable(char16_t u) { return u >= 32 && u <= 126; }

std::string PrintableAscii(const std::string& bytes) {
  std::string out;
  for (const char b : bytes) out += static_cast<char>(32 + static_cast<unsigned char>(b) % 95);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  const std::string key = in.ConsumeRandomLengthString(64);
  const std::vector<uint8_t> keyBytes =
      in.ConsumeBytes<uint8_t>(2 * in.ConsumeIntegralInRange(0, 32));
  const std::string text = in.ConsumeRemainingBytesAsString();

  // Arbitrary text and key, both interfaces.
  const std::u16string text16 = Utf8ToUtf16(text);
  std::u16string key16;
  for (size_t i = 0; i + 1 < keyBytes.size(); i += 2)
    key16 += static_cast<char16_t>(keyBytes[i] | keyBytes[i + 1] << 8);
  Check(Decifra(std::u16string_view(text16), key16).size() == text16.size());
  Check(Cifra(std::u16string_view(text16), key16).size() == text16.size());
  Check(Utf8ToUtf16(Decifra(text, key)).size() == text16.size());
  Check(Utf8ToUtf16(Cifra(text, key)).size() == text16.size());

  // Printable text: the round trip is the identity for every non-empty key.
  const std::string plain = PrintableAscii(text);
  const std::u16string plain16(plain.begin(), plain.end());
  if (!key16.empty()) {
    const std::u16string c = Cifra(std::u16string_view(plain16), key16);
    Check(Decifra(std::u16string_view(c), key16) == plain16);
  }
  const std::string printableKey = PrintableAscii(key);
  if (!printableKey.empty()) {
    const std::string c = Cifra(plain, printableKey);
    for (char ch : c) Check(Printable(static_cast<unsigned char>(ch)));
    Check(Decifra(c, printableKey) == plain);
  }
  return 0;
}
