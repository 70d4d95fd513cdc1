#include "core/app_folder.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

#include <filesystem>

#include "core/context.h"
#include "util/file_io.h"

namespace velmora::core {

using namespace velmora::util;

namespace {

namespace fs = std::filesystem;

#ifdef _WIN32
fs::path ExecutablePath() {
  std::wstring buf(32768, L'\0');
  const DWORD n = ::GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
  if (n == 0 || n >= buf.size()) return {};
  buf.resize(n);
  return fs::path(buf);
}
#else
fs::path ExecutablePath() {
  std::string buf(4096, '\0');
  const ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size());
  if (n <= 0 || static_cast<size_t>(n) >= buf.size()) return {};
  buf.resize(static_cast<size_t>(n));
  return fs::path(buf);
}
#endif

// Folders are kept as UTF-8 text with '/' between names on every platform (Windows takes '/'
// too), so the rest of the program joins names with '/'.
std::string PathText(const fs::path& p) {
  const std::u8string text = p.generic_u8string();
  return std::string(text.begin(), text.end());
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
    if (exe.empty()) return WithTrailingSlash(PathText(fs::current_path()));
    return WithTrailingSlash(PathText(exe.parent_path()));
  }();
  return folder;
}

const std::string& DefaultExecutableName() {
  static const std::string name = [] {
    std::string n = PathText(ExecutablePath().filename());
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
  const fs::path given(std::u8string(folder.begin(), folder.end()));
  fs::path p = fs::absolute(given, ec);
  if (ec) p = given;
  CurrentContext().SetApplicationFolderGiven(WithTrailingSlash(PathText(p.lexically_normal())));
}

std::string ExecutableName() {
  std::string name = CurrentContext().ExecutableNameGiven();
  return name.empty() ? DefaultExecutableName() : name;
}

void SetExecutableName(const std::string& name) { CurrentContext().SetExecutableNameGiven(name); }

std::string FileInApplicationFolder(const std::string& fileName) {
  if (fileName.empty() || fileio::IsAbsolutePath(fileName)) return fileName;
  return ApplicationFolder() + fileName;
}

}  // namespace velmora::core
