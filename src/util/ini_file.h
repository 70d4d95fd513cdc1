#pragma once
// Lookup of one value in an INI file the way the Windows profile and registry readers behave:
// section and value names compare without regard to letter case, the first match wins, and
// lines are not limited in length. Used by the settings reader and the registry file.
//
// Each file is parsed once and kept; a lookup only asks the file system whether the file has
// changed (modification and change times as finely as it keeps them, size, which file it is)
// and parses it again when it has. A file written within the last second is parsed again at
// every lookup until it is older, because two writes within one tick of the file system's clock
// can leave the same times and size behind. Safe to call from any number of threads.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velmora::util {
struct IniLookup {
  bool fileRead = false;      // the file exists and could be read
  bool sectionFound = false;  // a [section] header with that name exists (even without values)
  std::optional<std::string> value;  // the value, when the name exists in the section
};

IniLookup FindIniValue(const std::string& path, std::string_view section, std::string_view name);

// How many times a file has been read and parsed in this process (a lookup answered from the
// kept copy adds nothing).
uint64_t IniParseCount();

}  // namespace velmora::util
