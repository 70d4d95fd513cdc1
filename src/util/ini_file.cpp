#include "util/ini_file.h"

#include <ini.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <sstream>
#include <unordered_map>
#include <vector>

#include "util/file_io.h"
#include "util/text.h"

namespace velmora::util {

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
    const size_t end =
        i < line.size() && line[i] == '[' ? line.find(']', i + 1) : std::string::npos;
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

// A file's sections by upper-case name; "" holds the values before the first header (and those
// of a "[]" header). Within a section the first value of a name is kept.
struct ParsedIni {
  struct Section {
    bool hasHeader = false;
    std::unordered_map<std::string, std::string> values;  // by upper-case name
  };
  std::unordered_map<std::string, Section> sections;
};

struct Collector {
  const std::vector<std::string>* upperSections;
  ParsedIni* ini;
};

// The upper-case section name behind inih's section tag; null for a tag that is not one of ours
// (a line inih takes for a header that the tagging did not), whose values belong to no section.
const std::string* SectionOfTag(const Collector& c, const char* tag) {
  static const std::string kNone;
  if (*tag == '\0') return &kNone;
  char* end = nullptr;
  const unsigned long index = std::strtoul(tag, &end, 10);
  if (*end != '\0' || index >= c.upperSections->size()) return nullptr;
  return &(*c.upperSections)[index];
}

int Collect(void* user, const char* section, const char* name, const char* value) {
  auto* c = static_cast<Collector*>(user);
  if (const std::string* upper = SectionOfTag(*c, section))
    c->ini->sections[*upper].values.try_emplace(UpperText(name), value ? value : "");
  return 1;
}

ParsedIni Parse(const std::string& content) {
  ConfigureParser();
  const TaggedText tagged = TagSections(content);
  ParsedIni ini;
  for (const auto& s : tagged.upperSections) ini.sections[s].hasHeader = true;
  Collector collector{&tagged.upperSections, &ini};
  // A malformed line is skipped (the return value only tells of it); the rest still counts.
  ini_parse_string(tagged.text.c_str(), &Collect, &collector);
  return ini;
}

// A file modified less than this before it was read may be written again without its stamp
// changing (file-system clocks tick in milliseconds, some in seconds), so its copy is not trusted.
constexpr int64_t kSettleNs = 1'000'000'000;

struct CachedFile {
  explicit CachedFile(const fileio::FileStamp& st) : stamp(st) {}
  fileio::FileStamp stamp;
  bool settled = false;  // the stamp alone tells whether the file changed since it was read
  ParsedIni ini;
};

std::atomic<uint64_t> g_parseCount{0};

// Reads and parses the file; null when it cannot be opened or read.
std::shared_ptr<const CachedFile> ReadFile(const std::string& path) {
  const int64_t readStart = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                std::chrono::system_clock::now().time_since_epoch())
                                .count();
  std::string content;
  fileio::FileStamp st;
  if (!fileio::ReadWholeFile(path, content, st)) return nullptr;

  // The stamp is the one of the file as opened, taken before reading: a change during the read
  // gives another stamp, so the next lookup reads the file again.
  auto file = std::make_shared<CachedFile>(st);
  file->settled = readStart - st.modifiedNs > kSettleNs;
  file->ini = Parse(content);
  g_parseCount.fetch_add(1, std::memory_order_relaxed);
  return file;
}

// One parsed copy per path. Readers share the lock; a copy replaced while a reader still uses
// it stays alive through the reader's reference.
class IniCache {
 public:
  std::shared_ptr<const CachedFile> Get(const std::string& path) {
    const std::optional<fileio::FileStamp> now = fileio::StampOf(path);
    if (!now) return nullptr;  // missing: nothing to read
    {
      std::shared_lock lock(mutex_);
      auto it = files_.find(path);
      if (it != files_.end() && it->second->settled && it->second->stamp == *now) return it->second;
    }
    auto fresh = ReadFile(path);
    if (!fresh) return nullptr;
    std::unique_lock lock(mutex_);
    // A process reads a handful of files; many paths (tests, stray names) only cost a re-read.
    if (files_.size() >= kMaxFiles && !files_.count(path)) files_.clear();
    files_[path] = fresh;
    return fresh;
  }

 private:
  static constexpr size_t kMaxFiles = 64;
  std::shared_mutex mutex_;
  std::unordered_map<std::string, std::shared_ptr<const CachedFile>> files_;
};

// Never destroyed: lookups made while the process exits still find it.
IniCache& Cache() {
  static auto* cache = new IniCache;
  return *cache;
}

}  // namespace

IniLookup FindIniValue(const std::string& path, std::string_view section, std::string_view name) {
  IniLookup result;
  const auto file = Cache().Get(path);
  if (!file) return result;
  result.fileRead = true;
  const auto s = file->ini.sections.find(UpperText(section));
  if (s == file->ini.sections.end()) return result;
  result.sectionFound = s->second.hasHeader;
  const auto v = s->second.values.find(UpperText(name));
  if (v != s->second.values.end()) result.value = v->second;
  return result;
}

uint64_t IniParseCount() { return g_parseCount.load(std::memory_order_relaxed); }

}  // namespace velmora::util
