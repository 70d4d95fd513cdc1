#pragma once
// The settings-file reader (Velmora01.ini and the like), lenient like the Windows profile API.
#include <string>

namespace velmora::logging {
// The value of `key` in `section` of `fileName` (below the application folder unless it is a
// full path); `defaultValue` when the file, the section or the key is missing.
std::string LeIni(const std::string& fileName, const std::string& section, const std::string& key,
                  const std::string& defaultValue);

}  // namespace velmora::logging
