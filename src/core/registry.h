#pragma once
// The registry the ERP's settings live in.
//
// Windows: the system registry (registry_windows.cpp), unless the application folder holds a
// registry file (below), which then takes its place whole: a demo or test installation names
// its own databases without touching the machine's registry, and without mixing its keys with
// those of an ERP installed on the same machine.
// Elsewhere: the registry file alone (registry_posix.cpp).
//
// The registry file is <application folder>registry.ini, one section per key path
// ([SOFTWARE\QN\Velmora01]), values as name=value; both roots read the same file.
#include <optional>
#include <string>
#include <string_view>

namespace velmora::core {
enum class RegistryRoot { LocalMachine, CurrentUser };

// Reads `valueName` below `keyPath` (both in UTF-8, compared without regard to letter case).
// nullopt when the key does not exist (does not open); an empty text when the key exists and
// the value does not.
//
// From the Windows registry: the 64-bit view of the key first; the 32-bit view (WOW6432Node,
// where the 32-bit ERP writes below HKEY_LOCAL_MACHINE\SOFTWARE) only when the key does not
// open there. REG_SZ and REG_EXPAND_SZ come as stored, in UTF-8, not expanded: the values are
// server and database names, and the service account's environment is not the ERP user's.
// REG_DWORD and REG_QWORD come as unsigned decimal text; a value of any other type reads as "".
std::optional<std::string> LeRegistro(std::string_view keyPath, std::string_view valueName,
                                      RegistryRoot root = RegistryRoot::LocalMachine);
// The registry file: <application folder>registry.ini.
std::string RegistryFilePath();

}  // namespace velmora::core
