#pragma once
// Paths inside the program are UTF-8 text with '/' as the separator (Windows accepts it too).
// std::filesystem reads a char string in the C library's narrow encoding on Windows, not UTF-8,
// so texts cross over through char8_t.
#include <filesystem>
#include <string>
#include <string_view>

namespace velmora::service {
inline std::filesystem::path CaminhoUtf8(std::string_view texto) {
  return std::filesystem::path(std::u8string(texto.begin(), texto.end()));
}

// The path as UTF-8 text with '/' separators ("C:/Velmora01/dados" on Windows).
inline std::string TextoCaminho(const std::filesystem::path& caminho) {
  const std::u8string u = caminho.generic_u8string();
  return std::string(u.begin(), u.end());
}

}  // namespace velmora::service
