#pragma once
// The application folder: the executable's folder, or the folder given with --home. Logs, the
// settings file, the registry file and API logs live below it. Always ends with '/'.
// Both values are kept in the process's context (core/context.h) and set at start-up.
#include <string>

namespace velmora::core {
std::string ApplicationFolder();
// A relative folder is taken from the working directory now; "" goes back to the executable's
// folder.
void SetApplicationFolder(const std::string& folder);
// A file named in the settings: an absolute path as given, a relative one below the application
// folder; empty stays empty.
std::string FileInApplicationFolder(const std::string& fileName);
// The executable's file name without extension ("velmora01"); names the log folder.
std::string ExecutableName();
// "" goes back to the executable's own name.
void SetExecutableName(const std::string& name);

}  // namespace velmora::core
