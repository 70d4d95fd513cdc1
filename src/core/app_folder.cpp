#include "core/app_folder.h"

#include <unistd.h>

#include <filesystem>

#include "core/context.h"

namespace {

namespace fs = std::filesystem;

fs::path ExecutablePath() {
  std::string buf(4096, '\0');
  const ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size());
  if (n <= 0 || static_cast<size_t>(n) >= buf.size()) return {};
  buf.resize(static_cast<size_t>(n));
  return fs::path(buf);
}

std::string WithTrailingSlash(std::string folder) {
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  if (folder.empty() || folder.back() != '/') folder += '/';
  return folder;
}

// The executable does not move while the process runs: both defaults are worked out once
// (thread-safe static initialisation).
const std::string& DefaultFolder() {
  static const std::string folder = [] {
    const fs::path exe = ExecutablePath();
    if (exe.empty()) return WithTrailingSlash(fs::current_path().string());
    return WithTrailingSlash(exe.parent_path().string());
  }();
  return folder;
}

const std::string& DefaultExecutableName() {
  static const std::string name = [] {
    std::string n = ExecutablePath().filename().string();
    // The text before the last "." of the file name; a name without a dot stays whole.
    const size_t dot = n.rfind('.');
    if (dot != std::string::npos && dot > 0) n.resize(dot);
    return n.empty() ? std::string("velmora01") : n;
  }();
  return name;
}

}  // namespace

std::string ApplicationFolder() {
  std::string folder = CurrentContext().ApplicationFolderGiven();
  return folder.empty() ? DefaultFolder() : folder;
}

void SetApplicationFolder(const std::string& folder) {
  if (folder.empty()) {
    CurrentContext().SetApplicationFolderGiven("");  // back to the executable's folder
    return;
  }
  // A relative --home is taken from the working directory at the time it is given, so later
  // changes of the working directory do not move the logs.
  std::error_code ec;
  fs::path p = fs::absolute(fs::path(folder), ec);
  if (ec) p = fs::path(folder);
  CurrentContext().SetApplicationFolderGiven(WithTrailingSlash(p.lexically_normal().string()));
}

std::string ExecutableName() {
  std::string name = CurrentContext().ExecutableNameGiven();
  return name.empty() ? DefaultExecutableName() : name;
}

void SetExecutableName(const std::string& name) { CurrentContext().SetExecutableNameGiven(name); }

std::string FileInApplicationFolder(const std::string& fileName) {
  if (fileName.empty() || fs::path(fileName).is_absolute()) return fileName;
  return ApplicationFolder() + fileName;
}
