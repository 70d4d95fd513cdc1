#pragma once
// The key-cycled additive cipher over UTF-16 code units that stored passwords and the offline
// configuration copy use (an obfuscation, not cryptography: its arithmetic is a stored format).
#include <string>
#include <string_view>

namespace velmora::util {
std::u16string Cifra(std::u16string_view text, std::u16string_view key);
std::u16string Decifra(std::u16string_view text, std::u16string_view key);
// UTF-8 in and out. Code units that are not valid on their own (lone surrogates) are written
// as U+FFFD; printable ASCII with a printable ASCII key never meets that case.
std::string Cifra(std::string_view text, std::string_view key);
std::string Decifra(std::string_view text, std::string_view key);

}  // namespace velmora::util
