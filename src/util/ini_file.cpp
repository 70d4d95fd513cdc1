#include "util/ini_file.h"

#include <ini.h>

#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>
#include <vector>

#include "util/text.h"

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

// inih reports only name=value lines and cuts section names at 49 bytes, so section headers are
// read here and replaced by their number before the text is parsed: "[SOFTWARE\Palvo]" -> "[1]".
struct TaggedText {
  std::string text;
  std::vector<std::string> upperSections;
};

TaggedText TagSections(const std::string& content) {
  TaggedText tagged;
  tagged.text.reserve(content.size());
  std::istringstream in(content);
  std::string line;
  bool first = true;
  while (std::getline(in, line)) {
    size_t i = 0;
    if (first && line.compare(0, 3, "\xEF\xBB\xBF") == 0) i = 3;
    first = false;
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    const size_t end = i < line.size() && line[i] == '[' ? line.find(']', i + 1) : std::string::npos;
    if (end == std::string::npos) {
      tagged.text += line;
    } else {
      tagged.text += "[" + std::to_string(tagged.upperSections.size()) + "]";
      tagged.upperSections.push_back(UpperText(std::string_view(line).substr(i + 1, end - i - 1)));
    }
    tagged.text += '\n';
  }
  return tagged;
}

struct Search {
  const std::vector<std::string>* upperSections;
  std::string section;  // upper case
  std::string name;     // upper case
  std::optional<std::string> value;
};

bool SectionMatches(const Search& s, const char* tag) {
  if (*tag == '\0') return s.section.empty();  // values before the first header
  char* end = nullptr;
  const unsigned long index = std::strtoul(tag, &end, 10);
  if (*end != '\0') return false;
  return index < s.upperSections->size() && (*s.upperSections)[index] == s.section;
}

int Handler(void* user, const char* section, const char* name, const char* value) {
  auto* s = static_cast<Search*>(user);
  if (!s->value && SectionMatches(*s, section) && UpperText(name) == s->name)
    s->value = value ? value : "";
  return 1;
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

  ConfigureParser();
  const TaggedText tagged = TagSections(buffer.str());
  Search search{&tagged.upperSections, UpperText(section), UpperText(name), std::nullopt};
  for (const auto& s : tagged.upperSections)
    if (s == search.section) result.sectionFound = true;
  // A malformed line is skipped (the return value only tells of it); the rest still counts.
  ini_parse_string(tagged.text.c_str(), &Handler, &search);
  result.value = std::move(search.value);
  return result;
}
