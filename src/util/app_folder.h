#pragma once
// The application folder: the executable's folder, or the folder given with --home. Logs, the
// settings file, the registry file and API logs live below it. Always ends with '/'.
#include <string>

std::string ApplicationFolder();
void SetApplicationFolder(const std::string& folder);
// A file named in the settings: an absolute path as given, a relative one below the application
// folder; empty stays empty.
std::string FileInApplicationFolder(const std::string& fileName);
// The executable's file name without extension ("velmora01"); names the log folder.
std::string ExecutableName();
void SetExecutableName(const std::string& name);
