#include <windows.h>

#include <cctype>
#include <cstring>
#include <string>
#include <string_view>

#include "util/windows/ini.h"
#include "util/windows_text.h"

bool ini_use_stack = false;
bool ini_allow_realloc = true;
int ini_max_line = 200;
bool ini_allow_multiline = false;
bool ini_allow_inline_comments = false;

namespace velmora::util {

namespace {

constexpr std::size_t kMaxSection = 50;  // inih's buffer, terminator included
constexpr std::string_view kBom = "\xEF\xBB\xBF";

std::string_view Trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

// Feeds one line (without its end of line) to the handler; returns false on an error line.
bool ReadLine(std::string_view line, bool first, std::string& section, ini_handler handler,
              void* user) {
  if (first && line.starts_with(kBom)) line.remove_prefix(kBom.size());
  if (ini_max_line > 0 && line.size() > static_cast<std::size_t>(ini_max_line))
    line = line.substr(0, static_cast<std::size_t>(ini_max_line));
  line = Trim(line);
  if (line.empty() || line.front() == ';' || line.front() == '#') return true;
  if (line.front() == '[') {
    const std::size_t end = line.find(']', 1);
    if (end == std::string_view::npos) return false;
    section.assign(line.substr(1, std::min(end - 1, kMaxSection - 1)));
    return true;
  }
  const std::size_t delimiter = line.find_first_of("=:");
  if (delimiter == std::string_view::npos) return false;
  const std::string name(Trim(line.substr(0, delimiter)));
  const std::string value(Trim(line.substr(delimiter + 1)));
  return handler(user, section.c_str(), name.c_str(), value.c_str()) != 0;
}

int ReadText(std::string_view text, ini_handler handler, void* user) {
  std::string section;
  int lineNumber = 0;
  int firstError = 0;
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    ++lineNumber;
    if (!ReadLine(line, lineNumber == 1, section, handler, user) && firstError == 0)
      firstError = lineNumber;
  }
  return firstError;
}

}  // namespace

}  // namespace velmora::util

// The C interface stays global, as inih declares it.
extern "C" int ini_parse_string(const char* string, ini_handler handler, void* user) {
  return velmora::util::ReadText(string, handler, user);
}

extern "C" int ini_parse_file(FILE* file, ini_handler handler, void* user) {
  std::string text;
  char buffer[65536];
  std::size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, n);
  return velmora::util::ReadText(text, handler, user);
}

extern "C" int ini_parse(const char* filename, ini_handler handler, void* user) {
  FILE* file = ::_wfopen(velmora::util::Utf16(filename).c_str(), L"rb");
  if (file == nullptr) return -1;
  const int result = ini_parse_file(file, handler, user);
  std::fclose(file);
  return result;
}
