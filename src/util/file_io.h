#pragma once
// The file calls whose form differs between platforms, by UTF-8 path: a file's identity and
// version, reading a whole file, appending to a file kept open. POSIX uses the path as it is;
// Windows converts it to UTF-16 and goes through the wide API (forward slashes work there too).
// The implementations are file_io_posix.cpp and file_io_windows.cpp.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace velmora::util {
namespace fileio {

// One version of a file as the file system tells it. device and file say which file it is: a
// file moved away or replaced at its path gives another pair, and the pair cannot be reused
// while the file is open. The times are nanoseconds since 1970: the last write, and the last
// change of data or attributes (POSIX ctime; the change time on Windows).
struct FileStamp {
  uint64_t device = 0;
  uint64_t file = 0;
  uint64_t size = 0;
  int64_t modifiedNs = 0;
  int64_t changedNs = 0;

  bool SameFile(const FileStamp& o) const { return device == o.device && file == o.file; }
  bool operator==(const FileStamp&) const = default;
};

// The stamp of the file at `path`, links followed; nullopt when there is none or it cannot be
// reached.
std::optional<FileStamp> StampOf(const std::string& path);

// True when `path` names a regular file (links followed).
bool IsRegularFile(const std::string& path);

// The whole content of the file at `path`, and the stamp of the file as opened (taken before
// reading: a change during the read gives another stamp at the next look). False when the file
// cannot be opened or read; `content` is then unspecified.
bool ReadWholeFile(const std::string& path, std::string& content, FileStamp& stamp);

// A file open for appending: a file descriptor on POSIX, a HANDLE on Windows.
using FileHandle = intptr_t;
inline constexpr FileHandle kNoFile = -1;

// Opens the file at `path` for appending, creating it when missing (its folders must exist).
// Every write lands at the end of the file, whoever else appends to it; the handle is not
// inherited by child processes, and the file may be moved or deleted while it is open.
// kNoFile when it cannot be opened.
FileHandle OpenForAppend(const std::string& path);
// Appends all of `data` with one write call (more only when the system writes less); the bytes
// are in the file, for every reader, when it returns. False on any failure.
bool AppendAll(FileHandle file, std::string_view data);
// The stamp of an open file.
bool StampOfOpen(FileHandle file, FileStamp& stamp);
void CloseFile(FileHandle file);

// A path from UTF-8 text and back, for std::filesystem and the file streams: on Windows their
// char forms take the ANSI code page, not UTF-8.
std::filesystem::path Utf8Path(std::string_view text);
// A path that does not depend on the working folder: it starts at a root ('/', and on Windows
// also '\\' or a drive letter "C:").
inline bool IsAbsolutePath(std::string_view path) {
  if (!path.empty() && path.front() == '/') return true;
#ifdef _WIN32
  if (!path.empty() && path.front() == '\\') return true;
  if (path.size() >= 2 && path[1] == ':' &&
      ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z')))
    return true;
#endif
  return false;
}
std::string Utf8Text(const std::filesystem::path& path);

}  // namespace fileio

}  // namespace velmora::util
