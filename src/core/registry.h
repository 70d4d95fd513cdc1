#pragma once
// The registry of this platform: the file registry.ini in the application folder, one section
// per key path ([SOFTWARE\QN\Velmora01]), values as name=value. Both roots read the same file.
#include <optional>
#include <string>
#include <string_view>

enum class RegistryRoot { HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER };
// Reads `valueName` below `keyPath` from the registry file: section [keyPath], name=value.
// nullopt when the key (section) does not exist; an empty text when the key exists and the
// value does not.
std::optional<std::string> LeRegistro(std::string_view keyPath, std::string_view valueName,
                                      RegistryRoot root = RegistryRoot::HKEY_LOCAL_MACHINE);
// The registry file: <application folder>registry.ini.
std::string RegistryFilePath();
