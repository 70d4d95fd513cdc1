#pragma once
// A unique temporary folder for one test, removed with everything in it at the end.
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>

#include "logging/log_files.h"

using namespace velmora::util;
using namespace velmora::logging;

class ScopedTempFolder {
 public:
  // A fresh name each time: create_directory reports whether this call made the folder, so
  // two tests (or two processes) never share one.
  ScopedTempFolder() {
    static constexpr char kHex[] = "0123456789abcdef";
    std::random_device random;
    const auto base = std::filesystem::temp_directory_path();
    for (int attempt = 0; attempt < 100; ++attempt) {
      std::string name = "velmora-test-";
      for (int i = 0; i < 12; ++i) name += kHex[random() % 16];
      if (std::filesystem::create_directory(base / name)) {
        path_ = base / name;
        return;
      }
    }
    throw std::runtime_error("no temporary folder could be made in " + base.string());
  }
  ~ScopedTempFolder() {
    // The log writer keeps files open, and Windows removes no folder that holds an open file.
    logfiles::CloseOpenFiles();
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  ScopedTempFolder(const ScopedTempFolder&) = delete;
  ScopedTempFolder& operator=(const ScopedTempFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // The folder with a trailing '/'.
  // The folder with a trailing '/', as UTF-8 with '/' between names (the program's own form).
  std::string str() const {
    const std::u8string text = path_.generic_u8string();
    return std::string(text.begin(), text.end()) + "/";
  }

  void Write(const std::string& relative, const std::string& content) const {
    const auto p = path_ / relative;
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << content;
  }
  std::string Read(const std::string& relative) const {
    std::ifstream in(path_ / relative, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  bool Exists(const std::string& relative) const {
    return std::filesystem::exists(path_ / relative);
  }

 private:
  std::filesystem::path path_;
};
