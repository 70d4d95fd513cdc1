#pragma once
// Base64 with the standard alphabet and "=" padding: of bytes, and of texts taken as UTF-8 or
// as one byte per character.
#include <string>
#include <string_view>

namespace velmora::util {
std::string EncodeBase64(std::string_view bytes);

// Lenient, for stored records and log files: characters outside the alphabet (line breaks
// included) are skipped, an incomplete trailing group is dropped, and a group padded with "="
// ends the data (a group with "=" in its first two places is malformed and ends it too).
std::string DecodeBase64Lenient(std::string_view encoded);

// Strict, for credentials: the length is a multiple of four, the text is whole groups of the
// alphabet with "=" only as the padding of the last group ("xx==", "xxx="), and only line breaks
// may follow the last group. False otherwise, and `bytes` is then unspecified. The empty text
// gives no bytes. What it accepts, the lenient decoder reads the same.
bool DecodeBase64Strict(std::string_view encoded, std::string& bytes);

// The text's bytes in Base64: its UTF-8, or one byte per UTF-16 code unit ('?' above 255).
std::string CodificaBase64(std::string_view text, bool utf8);
// The reverse of CodificaBase64, decoding leniently; the result is UTF-8 (invalid sequences of
// a UTF-8 text become U+FFFD).
std::string DecodificaBase64(std::string_view text, bool utf8);

}  // namespace velmora::util
