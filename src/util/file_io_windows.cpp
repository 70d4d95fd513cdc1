// Windows files: UTF-8 paths converted to UTF-16 for the wide API. Files are opened with every
// share mode, so an operator can still move, delete or read a file the service keeps open
// (as on POSIX); handles are created non-inheritable.
// The guard keeps this file empty in a build that compiles every source of the folder.
#ifdef _WIN32

#include <windows.h>

#include "util/file_io.h"
#include "util/utf8.h"

namespace velmora::util {

namespace fileio {

namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

std::wstring Wide(const std::string& path) {
  const std::u16string units = Utf8ToUtf16(path);
  return std::wstring(units.begin(), units.end());
}

HANDLE AsHandle(FileHandle file) { return reinterpret_cast<HANDLE>(file); }

// 100-ns ticks since 1601 -> nanoseconds since 1970.
int64_t FromFileTicks(uint64_t ticks) {
  constexpr uint64_t kEpochTicks = 116444736000000000ull;
  return (static_cast<int64_t>(ticks) - static_cast<int64_t>(kEpochTicks)) * 100;
}

int64_t FromFileTime(const FILETIME& t) {
  return FromFileTicks((uint64_t{t.dwHighDateTime} << 32) | t.dwLowDateTime);
}

bool StampOfHandle(HANDLE h, FileStamp& stamp) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(h, &info)) return false;
  stamp.device = info.dwVolumeSerialNumber;
  stamp.file = (uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow;
  stamp.size = (uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow;
  stamp.modifiedNs = FromFileTime(info.ftLastWriteTime);
  // The change time (attributes included) is only in the basic information; without it the
  // write time stands in.
  FILE_BASIC_INFO basic{};
  if (::GetFileInformationByHandleEx(h, FileBasicInfo, &basic, sizeof basic))
    stamp.changedNs = FromFileTicks(static_cast<uint64_t>(basic.ChangeTime.QuadPart));
  else
    stamp.changedNs = stamp.modifiedNs;
  return true;
}

}  // namespace

std::optional<FileStamp> StampOf(const std::string& path) {
  // Attributes only: opening does not conflict with writers, and a file pending deletion
  // (deleted while another process still has it open) cannot be opened, so it counts as gone.
  HANDLE h = ::CreateFileW(Wide(path).c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return std::nullopt;
  FileStamp stamp;
  const bool ok = StampOfHandle(h, stamp);
  ::CloseHandle(h);
  if (!ok) return std::nullopt;
  return stamp;
}

bool IsRegularFile(const std::string& path) {
  const DWORD attributes = ::GetFileAttributesW(Wide(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES &&
         (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) == 0;
}

bool ReadWholeFile(const std::string& path, std::string& content, FileStamp& stamp) {
  content.clear();
  HANDLE h = ::CreateFileW(Wide(path).c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  bool ok = StampOfHandle(h, stamp);
  if (ok && stamp.size > 0 && stamp.size < content.max_size())
    content.reserve(static_cast<size_t>(stamp.size));
  char buffer[16384];
  while (ok) {
    DWORD n = 0;
    if (!::ReadFile(h, buffer, sizeof buffer, &n, nullptr)) {
      ok = false;
      break;
    }
    if (n == 0) break;
    content.append(buffer, n);
  }
  ::CloseHandle(h);
  return ok;
}

FileHandle OpenForAppend(const std::string& path) {
  // Append access alone: the system puts every write at the end of the file, like O_APPEND.
  HANDLE h = ::CreateFileW(Wide(path).c_str(), FILE_APPEND_DATA | SYNCHRONIZE, kShareAll, nullptr,
                           OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return kNoFile;
  return reinterpret_cast<FileHandle>(h);
}

bool AppendAll(FileHandle file, std::string_view data) {
  size_t done = 0;
  while (done < data.size()) {
    const size_t left = data.size() - done;
    const DWORD chunk = left > 0x40000000u ? 0x40000000u : static_cast<DWORD>(left);
    DWORD n = 0;
    if (!::WriteFile(AsHandle(file), data.data() + done, chunk, &n, nullptr)) return false;
    if (n == 0) return false;
    done += n;
  }
  return true;
}

bool StampOfOpen(FileHandle file, FileStamp& stamp) { return StampOfHandle(AsHandle(file), stamp); }

void CloseFile(FileHandle file) {
  if (file != kNoFile) ::CloseHandle(AsHandle(file));
}

std::filesystem::path Utf8Path(std::string_view text) {
  return std::filesystem::path(
      std::u8string(reinterpret_cast<const char8_t*>(text.data()), text.size()));
}

std::string Utf8Text(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(reinterpret_cast<const char*>(text.data()), text.size());
}

}  // namespace fileio

}  // namespace velmora::util

#endif  // _WIN32
