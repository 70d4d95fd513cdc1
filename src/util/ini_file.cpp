#include "util/ini_file.h"

#include <ini.h>

#include <fstream>
#include <mutex>
#include <sstream>

#include "util/text_case.h"

namespace {

// inih's defaults cut lines at 200 bytes, join indented lines to the previous value and treat
// " ;" inside a value as a comment; the Windows profile reader does none of that. The switches
// are process-wide, so they are set once before the first parse and never changed again.
void ConfigureParser() {
  static std::once_flag once;
  std::call_once(once, [] {
    ini_use_stack = false;
    ini_allow_realloc = true;
    ini_max_line = 1 << 20;
    ini_allow_multiline = false;
    ini_allow_inline_comments = false;
  });
}

struct Search {
  std::string section;  // upper case
  std::string name;     // upper case
  std::optional<std::string> value;
};

int Handler(void* user, const char* section, const char* name, const char* value) {
  auto* s = static_cast<Search*>(user);
  if (!s->value && UpperLatin1(section) == s->section && UpperLatin1(name) == s->name)
    s->value = value ? value : "";
  return 1;
}

// inih reports only name=value lines, so a section without values is found here.
bool HasSection(const std::string& content, const std::string& upperSection) {
  std::istringstream in(content);
  std::string line;
  while (std::getline(in, line)) {
    size_t i = 0;
    if (line.compare(0, 3, "\xEF\xBB\xBF") == 0) i = 3;
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    if (i >= line.size() || line[i] != '[') continue;
    const size_t end = line.find(']', i + 1);
    if (end == std::string::npos) continue;
    if (UpperLatin1(std::string_view(line).substr(i + 1, end - i - 1)) == upperSection) return true;
  }
  return false;
}

}  // namespace

IniLookup FindIniValue(const std::string& path, std::string_view section, std::string_view name) {
  IniLookup result;
  std::ifstream file(path, std::ios::binary);
  if (!file) return result;
  std::ostringstream buffer;
  buffer << file.rdbuf();
  if (file.bad()) return result;
  result.fileRead = true;
  const std::string content = buffer.str();

  ConfigureParser();
  Search search{UpperLatin1(section), UpperLatin1(name), std::nullopt};
  // A malformed line is skipped (the return value only tells of it); the rest still counts.
  ini_parse_string(content.c_str(), &Handler, &search);
  result.value = std::move(search.value);
  result.sectionFound = result.value.has_value() || HasSection(content, search.section);
  return result;
}
