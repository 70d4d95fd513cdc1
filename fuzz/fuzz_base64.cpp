// Base64: the lenient decoder of stored records, the strict one of credentials and the text
// forms. Arbitrary text decodes without fault; what the strict decoder accepts, the lenient one
// reads the same; encoding then decoding gives the bytes back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "util/base64.h"
#include "util/utf8.h"

using namespace velmora::util;

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);

  const std::string lenient = DecodeBase64Lenient(input);
  Check(lenient.size() <= input.size() / 4 * 3);
  std::string strict;
  if (DecodeBase64Strict(input, strict)) Check(strict == lenient);
  DecodificaBase64(input, true);
  DecodificaBase64(input, false);

  // The input as bytes.
  const std::string encoded = EncodeBase64(input);
  Check(encoded.size() % 4 == 0);
  Check(DecodeBase64Lenient(encoded) == input);
  std::string back;
  Check(DecodeBase64Strict(encoded, back) && back == input);

  // The input as text: UTF-8 comes back whole; one byte per character comes back whole when
  // every character is below 256.
  if (IsValidUtf8(input)) {
    Check(DecodificaBase64(CodificaBase64(input, true), true) == input);
    bool latin1 = true;
    for (char16_t u : Utf8ToUtf16(input)) latin1 = latin1 && u < 256;
    if (latin1) Check(DecodificaBase64(CodificaBase64(input, false), false) == input);
  }
  return 0;
}
