// The local log files: appending stamped lines through the files kept open, creating the dated
// folders, reading files back.
//
// Open files: each file a line goes to stays open for appending (fileio::OpenForAppend) in a
// small cache keyed by its full path, at most kMaxOpenFiles at once (the least recently used one
// is closed) and none left unused for kIdleSeconds (yesterday's log is closed soon after
// midnight). A file is reopened when it was moved away or deleted (an operator's log rotation, a
// test removing it): at the first line of every second of the line clock, the path is looked up
// (stat(2)) and compared with the device and file number of the open file; a missing path or
// another file there closes it, and the line opens (creates) the file at the path again, making
// its folders. A stat on every line would cost as much as the write itself (bench_log's
// "write+stat"), so within one second lines go to the file that was at the path at its start:
// after a move they still land, whole, in the moved file; after a deletion, lines of the rest of
// that second are lost with the deleted file. The day and the month come into the path, so a new
// day is simply another key. On Windows a deleted file that is still open elsewhere cannot be
// looked up either, so it counts as gone at once.
//
// Thread rules: one mutex guards the cache and is held for the lookup, the check, a reopen and
// the write of one line, so lines never interleave and a file is never closed under a writer.
// Nothing else is called under it but CriaPasta (which writes its report to stderr). The log
// writer may hold its error-count lock while taking this one (never the other way round), and
// calls the web-log sink with neither held.
#include "logging/log_files.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <vector>

#include "core/app_folder.h"
#include "core/clock.h"
#include "logging/log.h"
#include "logging/log_escape.h"
#include "util/file_io.h"
#include "util/formats.h"

namespace velmora::logging {

using namespace velmora::util;
using namespace velmora::core;

namespace fs = std::filesystem;

namespace {

constexpr size_t kMaxOpenFiles = 32;
constexpr int64_t kIdleSeconds = 300;

void Put2(char* out, int v) { PutDigits(out, static_cast<uint64_t>(v), 2); }

// out += folder with exactly one trailing '/' (an empty folder adds nothing).
void AppendFolder(std::string& out, std::string_view folder) {
  size_t n = folder.size();
  while (n > 1 && folder[n - 1] == '/' && folder[n - 2] == '/') --n;
  out.append(folder.data(), n);
  if (n > 0 && folder[n - 1] != '/') out += '/';
}

// <application folder><folder> and its month folder below it; the month folder is only tried
// below a folder that exists (one report per failure).
bool MakeFolders(std::string_view folder, const logfiles::LineTime& time) {
  std::string dir = ApplicationFolder();
  AppendFolder(dir, folder);
  const bool created = CriaPasta(dir);
  if (!created) return false;
  dir += time.MonthFolder();
  return CriaPasta(dir);
}

class OpenLogFiles {
 public:
  OpenLogFiles() { entries_.reserve(kMaxOpenFiles); }

  // Appends the whole `line` to the file at `path` (see the top of this file). `folder` and
  // `fullPath` say which folders to make when the file is opened; `written` receives the
  // opening the line went into.
  bool Append(const std::string& path, std::string_view line, const logfiles::LineTime& time,
              std::string_view folder, bool fullPath, logfiles::FileOpening* written) {
    std::lock_guard lock(mutex_);
    const int64_t second = time.Second();
    if (second != swept_) CloseIdle(second);
    Entry* entry = Find(path);
    if (entry && entry->checked != second) {
      entry->checked = second;
      const std::optional<fileio::FileStamp> now = fileio::StampOf(path);
      if (!now || !now->SameFile(entry->stamp)) entry = Close(entry);
    }
    if (!entry && !(entry = Open(path, time, folder, fullPath))) return false;
    entry->used = second;
    if (!fileio::AppendAll(entry->file, line)) {
      Close(entry);  // the next line opens it again
      return false;
    }
    if (written) *written = entry->opening;
    return true;
  }

  void CloseAll() {
    std::lock_guard lock(mutex_);
    for (const Entry& e : entries_) fileio::CloseFile(e.file);
    entries_.clear();
  }

 private:
  struct Entry {
    std::string path;
    fileio::FileHandle file = fileio::kNoFile;
    fileio::FileStamp stamp;  // device and file number of the file opened (kept while it is open)
    logfiles::FileOpening opening;
    int64_t checked = 0;  // the second of the last check of the path
    int64_t used = 0;     // the second of the last line
  };

  // The entry of `path`, moved to the front (most recently used first); nullptr when not open.
  Entry* Find(const std::string& path) {
    for (size_t i = 0; i < entries_.size(); ++i) {
      if (entries_[i].path != path) continue;
      if (i > 0) {
        const auto at = entries_.begin() + static_cast<std::ptrdiff_t>(i);
        std::rotate(entries_.begin(), at, at + 1);
      }
      return &entries_.front();
    }
    return nullptr;
  }

  Entry* Open(const std::string& path, const logfiles::LineTime& time, std::string_view folder,
              bool fullPath) {
    // A full path is used as it is, but its folders are still made (failing them loses nothing).
    if (!MakeFolders(folder, time) && !fullPath) return nullptr;
    Entry entry;
    entry.path = path;  // allocated before the file is opened: nothing below throws
    entry.file = fileio::OpenForAppend(path);
    if (entry.file == fileio::kNoFile) return nullptr;
    if (!fileio::StampOfOpen(entry.file, entry.stamp)) {
      fileio::CloseFile(entry.file);
      return nullptr;
    }
    entry.opening.number = ++openings_;
    entry.checked = time.Second();
    if (entries_.size() >= kMaxOpenFiles) Close(&entries_.back());
    entries_.insert(entries_.begin(), std::move(entry));  // within the capacity reserved
    return &entries_.front();
  }

  // Closes the entry and drops it; nullptr.
  Entry* Close(Entry* entry) {
    fileio::CloseFile(entry->file);
    entries_.erase(entries_.begin() + (entry - entries_.data()));
    return nullptr;
  }

  // Closes the files no line went to for kIdleSeconds (either way: the clock may be set back).
  void CloseIdle(int64_t second) {
    swept_ = second;
    std::erase_if(entries_, [&](const Entry& e) {
      if (std::abs(second - e.used) <= kIdleSeconds) return false;
      fileio::CloseFile(e.file);
      return true;
    });
  }

  std::mutex mutex_;
  std::vector<Entry> entries_;  // most recently used first
  int64_t swept_ = 0;
  uint64_t openings_ = 0;
};

// Never destroyed: lines logged while the process exits still go out; the process's end closes
// the files.
OpenLogFiles& Files() {
  static auto* files = new OpenLogFiles;
  return *files;
}

}  // namespace

namespace logfiles {

void CloseOpenFiles() { Files().CloseAll(); }

LineTime::LineTime(TDateTime moment) : moment_(moment) {
  const DateTimeParts p = DecodeDateTime(moment);
  Put2(stamp_, p.day);
  stamp_[2] = '/';
  Put2(stamp_ + 3, p.month);
  stamp_[5] = '/';
  Put2(stamp_ + 6, p.year % 100);
  stamp_[8] = ' ';
  Put2(stamp_ + 9, p.hour);
  stamp_[11] = ':';
  Put2(stamp_ + 12, p.minute);
  stamp_[14] = ':';
  Put2(stamp_ + 15, p.second);
  std::memcpy(day_, stamp_, 2);
  std::memcpy(day_ + 2, stamp_ + 3, 2);
  std::memcpy(day_ + 4, stamp_ + 6, 2);
  Put2(month_, p.year / 100);
  Put2(month_ + 2, p.year % 100);
  Put2(month_ + 4, p.month);
  month_[6] = '/';
  using namespace std::chrono;
  const sys_days day{year{p.year} / month{static_cast<unsigned>(p.month)} /
                     std::chrono::day{static_cast<unsigned>(p.day)}};
  second_ =
      int64_t{day.time_since_epoch().count()} * 86400 + p.hour * 3600 + p.minute * 60 + p.second;
}

std::string StampedLine(std::string_view message, const LineTime& time) {
  std::string line;
  line.reserve(time.Stamp().size() + 3 + message.size() + 2);
  line += time.Stamp();
  line += " - ";
  line += message;
  line += "\r\n";
  return line;
}

std::string StampedLine(std::string_view message, TDateTime moment) {
  return StampedLine(message, LineTime(moment));
}

std::string MonthFolder(TDateTime moment) { return std::string(LineTime(moment).MonthFolder()); }

std::string DayName(TDateTime moment) { return std::string(LineTime(moment).DayName()); }

bool IsFullPath(std::string_view fileName) {
#ifdef _WIN32
  // Windows paths may also be written with backslashes ("C:\Logs\x.log").
  return fileName.find_first_of("/\\") != std::string::npos;
#else
  return fileName.find('/') != std::string::npos;
#endif
}

std::string WithTrailingSlash(std::string folder) {
  std::string out;
  AppendFolder(out, folder);
  return out;
}

std::string StampedFilePath(std::string_view fileName, std::string_view folder,
                            const LineTime& time) {
  if (IsFullPath(fileName)) return std::string(fileName);
  std::string path = ApplicationFolder();
  path.reserve(path.size() + folder.size() + 8 + fileName.size());
  AppendFolder(path, folder);
  path += time.MonthFolder();
  path += fileName;
  return path;
}

std::string StampedFilePath(const std::string& fileName, const std::string& folder,
                            TDateTime moment) {
  return StampedFilePath(std::string_view(fileName), std::string_view(folder), LineTime(moment));
}

bool AppendStampedLine(std::string_view fileName, std::string_view message, std::string_view folder,
                       const LineTime& time, FileOpening* written) {
  try {
    return Files().Append(StampedFilePath(fileName, folder, time), StampedLine(message, time), time,
                          folder, IsFullPath(fileName), written);
  } catch (...) {
    // The line is lost; logging never fails towards its caller.
    return false;
  }
}

bool AppendStampedLine(const std::string& fileName, std::string_view message,
                       const std::string& folder, TDateTime moment) {
  return AppendStampedLine(std::string_view(fileName), message, std::string_view(folder),
                           LineTime(moment));
}

}  // namespace logfiles

void GravaLinhaArquivo(const std::string& fileName, std::string_view message,
                       const std::string& folder) {
  logfiles::AppendStampedLine(fileName, message, folder, Now());
}

std::string LeArquivoLog(const std::string& fileName, const std::string& folder) {
  const std::string path =
      logfiles::IsFullPath(fileName)
          ? fileName
          : ApplicationFolder() + logfiles::WithTrailingSlash(folder) + fileName;
  std::error_code ec;
  if (!fs::is_regular_file(fileio::Utf8Path(path), ec))
    throw std::runtime_error("Arquivo .log não encontrado.");
  std::ifstream in(fileio::Utf8Path(path), std::ios::binary);
  if (!in)
    throw std::runtime_error(std::string("Erro ao ler arquivo de log: ") + std::strerror(errno));
  // Line by line, each line then ended by CR LF (so the text ends with one).
  std::string text, line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    text += line;
    text += "\r\n";
  }
  // Files written before their lines were checked, or by hand, may hold invalid UTF-8; the
  // readers' answers are JSON texts.
  return ValidUtf8(text);
}

std::string LeLogData(TDateTime date) {
  return LeArquivoLog(logfiles::DayName(date) + ".log",
                      PastaLogServico() + logfiles::MonthFolder(date));
}

std::string PastaAplicacao() { return ApplicationFolder(); }

std::string PastaLogServico() { return ExecutableName() + "/Logs/"; }

bool CriaPasta(const std::string& folder) {
  std::error_code ec;
  const fs::path dir = fileio::Utf8Path(folder);
  if (!folder.empty() && fs::is_directory(dir, ec)) return true;
  std::string reason;
  if (folder.empty()) {
    reason = std::strerror(ENOENT);
  } else {
    fs::create_directories(dir, ec);
    std::error_code check;
    // Another thread may have created it meanwhile: what counts is that it exists now.
    if (fs::is_directory(dir, check)) return true;
    reason = ec ? ec.message() : std::strerror(ENOTDIR);
  }
  // The service has no desktop: the report goes to the standard error stream (the service
  // manager's journal) and nobody is waited for.
  std::fprintf(stderr, "Erro ao criar diretório: %s\n", reason.c_str());
  return false;
}

}  // namespace velmora::logging
