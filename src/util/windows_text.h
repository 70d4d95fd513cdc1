#pragma once
// UTF-8 <-> UTF-16 for the Windows API's W functions (the program's texts are UTF-8
// everywhere else). Invalid sequences become U+FFFD. Windows build only.
#include <string>
#include <string_view>

namespace velmora::util {
std::wstring Utf16(std::string_view utf8);
std::string Utf8(std::wstring_view utf16);

}  // namespace velmora::util
