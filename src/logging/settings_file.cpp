// LeIni: the settings-file reader (Velmora01.ini and the like).
#include "logging/settings_file.h"
#include "core/app_folder.h"
#include "logging/log_files.h"
#include "util/ini_file.h"

namespace velmora::logging {

using namespace velmora::util;
using namespace velmora::core;

std::string LeIni(const std::string& fileName, const std::string& section, const std::string& key,
                  const std::string& defaultValue) {
  const std::string path =
      logfiles::IsFullPath(fileName) ? fileName : ApplicationFolder() + fileName;
  const IniLookup found = FindIniValue(path, section, key);
  if (!found.value) return defaultValue;
  std::string value = *found.value;
  // As the Windows profile reader does, one pair of enclosing quotes is dropped.
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
      value.back() == value.front())
    value = value.substr(1, value.size() - 2);
  return value;
}

}  // namespace velmora::logging
