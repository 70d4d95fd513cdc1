#include "core/app_folder.h"
#include "core/registry.h"
#include "util/ini_file.h"

namespace velmora::core {

using namespace velmora::util;

std::optional<std::string> LeRegistro(std::string_view keyPath, std::string_view valueName,
                                      RegistryRoot /*root*/) {
  const IniLookup found = FindIniValue(RegistryFilePath(), keyPath, valueName);
  if (!found.sectionFound) return std::nullopt;  // a key that does not open
  return found.value.value_or(std::string());
}

std::string RegistryFilePath() { return ApplicationFolder() + "registry.ini"; }

}  // namespace velmora::core
