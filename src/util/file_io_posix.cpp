// POSIX files: paths are bytes, used as they are (UTF-8 by convention).
// The guard keeps this file empty in a build that compiles every source of the folder.
#ifndef _WIN32

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "util/file_io.h"

namespace velmora::util {

namespace fileio {

namespace {

int64_t Nanoseconds(const timespec& t) { return int64_t{t.tv_sec} * 1'000'000'000 + t.tv_nsec; }

FileStamp StampFrom(const struct stat& st) {
  FileStamp s;
  s.device = static_cast<uint64_t>(st.st_dev);
  s.file = static_cast<uint64_t>(st.st_ino);
  s.size = static_cast<uint64_t>(st.st_size);
  s.modifiedNs = Nanoseconds(st.st_mtim);
  s.changedNs = Nanoseconds(st.st_ctim);
  return s;
}

}  // namespace

std::optional<FileStamp> StampOf(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return StampFrom(st);
}

bool IsRegularFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool ReadWholeFile(const std::string& path, std::string& content, FileStamp& stamp) {
  content.clear();
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  bool ok = ::fstat(fd, &st) == 0;
  if (ok) stamp = StampFrom(st);
  if (ok && st.st_size > 0) content.reserve(static_cast<size_t>(st.st_size));
  char buffer[16384];
  while (ok) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = n == 0;
      break;
    }
    content.append(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
  return ok;
}

FileHandle OpenForAppend(const std::string& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
  return fd < 0 ? kNoFile : FileHandle{fd};
}

bool AppendAll(FileHandle file, std::string_view data) {
  const int fd = static_cast<int>(file);
  size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

bool StampOfOpen(FileHandle file, FileStamp& stamp) {
  struct stat st {};
  if (::fstat(static_cast<int>(file), &st) != 0) return false;
  stamp = StampFrom(st);
  return true;
}

void CloseFile(FileHandle file) {
  if (file != kNoFile) ::close(static_cast<int>(file));
}

std::filesystem::path Utf8Path(std::string_view text) { return std::filesystem::path(text); }

std::string Utf8Text(const std::filesystem::path& path) { return path.string(); }

}  // namespace fileio

}  // namespace velmora::util

#endif  // !_WIN32
