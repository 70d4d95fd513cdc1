#pragma once
// UTF-8 validation and the UTF-8 <-> UTF-16 conversions (the cipher works on UTF-16 code units,
// the ODBC drivers take and give UTF-16). One decoder serves all of them: a sequence is valid
// when it is the shortest form of a scalar value (no overlong forms, no surrogates, nothing
// above U+10FFFF).
#include <string>
#include <string_view>

namespace velmora::util {
bool IsValidUtf8(std::string_view text);

// An invalid sequence becomes one U+FFFD for its longest valid start (at least one byte), so
// "\xE2\x82" gives one replacement and "\xC0\xAF" two.
std::u16string Utf8ToUtf16(std::string_view text);
// A surrogate without its pair becomes U+FFFD.
std::string Utf16ToUtf8(std::u16string_view text);

}  // namespace velmora::util
