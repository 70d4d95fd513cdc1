#pragma once
// The key-cycled additive cipher over UTF-16 code units that stored passwords and the offline
// configuration copy use (an obfuscation, not cryptography: its arithmetic is a stored format),
// and Base64 of texts taken as UTF-8 or as one byte per character.
#include <string>
#include <string_view>
#include <vector>

std::u16string Cifra(std::u16string_view text, std::u16string_view key);
std::u16string Decifra(std::u16string_view text, std::u16string_view key);
// UTF-8 in and out. Code units that are not valid on their own (lone surrogates) are written
// as U+FFFD; printable ASCII with a printable ASCII key never meets that case.
std::string Cifra(std::string_view text, std::string_view key);
std::string Decifra(std::string_view text, std::string_view key);

int IndiceString(std::string_view value, const std::vector<std::string>& items);

std::string CodificaBase64(std::string_view text, bool utf8);
std::string DecodificaBase64(std::string_view text, bool utf8);

// UTF-8 <-> UTF-16 conversions used by the cipher and the ODBC layer. Invalid input bytes become
// U+FFFD.
std::u16string Utf8ToUtf16(std::string_view text);
std::string Utf16ToUtf8(std::u16string_view text);
