#include "util/app_folder.h"
#include "util/registry.h"
#include "util/ini_file.h"

// The registry of this platform is the file registry.ini in the application folder: one section
// per key path ([SOFTWARE\QN\Velmora01]), values as name=value. Both roots read the same file.
std::optional<std::string> LeRegistro(std::string_view keyPath, std::string_view valueName,
                                      RegistryRoot /*root*/) {
  const IniLookup found = FindIniValue(RegistryFilePath(), keyPath, valueName);
  if (!found.sectionFound) return std::nullopt;  // a key that does not open
  return found.value.value_or(std::string());
}

std::string RegistryFilePath() { return ApplicationFolder() + "registry.ini"; }
