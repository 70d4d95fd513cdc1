#pragma once
// Lookup of one value in an INI file the way the Windows profile and registry readers behave:
// section and value names compare without regard to letter case, the first match wins, and
// lines are not limited in length. Used by the settings reader and the registry file.
#include <optional>
#include <string>
#include <string_view>

struct IniLookup {
  bool fileRead = false;      // the file exists and could be read
  bool sectionFound = false;  // a [section] header with that name exists (even without values)
  std::optional<std::string> value;  // the value, when the name exists in the section
};

IniLookup FindIniValue(const std::string& path, std::string_view section, std::string_view name);
