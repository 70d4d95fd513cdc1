#include "util/app_folder.h"

#include <unistd.h>

#include <filesystem>
#include <mutex>
#include <optional>

namespace {

namespace fs = std::filesystem;

// Guards both overrides; readers copy the text out under the lock.
std::mutex g_mutex;
std::optional<std::string> g_folder;
std::optional<std::string> g_exeName;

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

std::string DefaultFolder() {
  const fs::path exe = ExecutablePath();
  if (exe.empty()) return WithTrailingSlash(fs::current_path().string());
  return WithTrailingSlash(exe.parent_path().string());
}

std::string DefaultExecutableName() {
  const fs::path exe = ExecutablePath();
  std::string name = exe.filename().string();
  // The text before the last "." of the file name; a name without a dot stays whole.
  const size_t dot = name.rfind('.');
  if (dot != std::string::npos && dot > 0) name.resize(dot);
  return name.empty() ? std::string("velmora01") : name;
}

}  // namespace

std::string ApplicationFolder() {
  std::lock_guard lock(g_mutex);
  if (!g_folder) g_folder = DefaultFolder();
  return *g_folder;
}

void SetApplicationFolder(const std::string& folder) {
  std::lock_guard lock(g_mutex);
  if (folder.empty()) {
    g_folder.reset();  // back to the executable's folder
    return;
  }
  // A relative --home is taken from the working directory at the time it is given, so later
  // changes of the working directory do not move the logs.
  std::error_code ec;
  fs::path p = fs::absolute(fs::path(folder), ec);
  if (ec) p = fs::path(folder);
  g_folder = WithTrailingSlash(p.lexically_normal().string());
}

std::string ExecutableName() {
  std::lock_guard lock(g_mutex);
  if (!g_exeName) g_exeName = DefaultExecutableName();
  return *g_exeName;
}

void SetExecutableName(const std::string& name) {
  std::lock_guard lock(g_mutex);
  if (name.empty())
    g_exeName.reset();
  else
    g_exeName = name;
}

std::string FileInApplicationFolder(const std::string& fileName) {
  if (fileName.empty() || fs::path(fileName).is_absolute()) return fileName;
  return ApplicationFolder() + fileName;
}
