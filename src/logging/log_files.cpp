// The local log files: appending stamped lines, creating the dated folders, reading files back.
#include "logging/log_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <stdexcept>

#include "core/app_folder.h"
#include "core/clock.h"
#include "logging/log.h"

namespace fs = std::filesystem;

namespace {

// One appender at a time in the process: no two lines can interleave or overwrite each other,
// whichever threads log into whichever files.
std::mutex g_appendMutex;

bool WriteAll(int fd, const std::string& data) {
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

}  // namespace

namespace logfiles {

std::string StampedLine(std::string_view message, TDateTime moment) {
  std::string line = FormatDateTimePattern("dd/mm/yy hh:nn:ss", moment);
  line += " - ";
  line += message;
  line += "\r\n";
  return line;
}

std::string MonthFolder(TDateTime moment) { return FormatDateTimePattern("yyyymm", moment) + "/"; }

std::string DayName(TDateTime moment) { return FormatDateTimePattern("ddmmyy", moment); }

bool IsFullPath(const std::string& fileName) { return fileName.find('/') != std::string::npos; }

std::string WithTrailingSlash(std::string folder) {
  while (folder.size() > 1 && folder.back() == '/' && folder[folder.size() - 2] == '/')
    folder.pop_back();
  if (!folder.empty() && folder.back() != '/') folder += '/';
  return folder;
}

std::string StampedFilePath(const std::string& fileName, const std::string& folder,
                            TDateTime moment) {
  if (IsFullPath(fileName)) return fileName;
  return ApplicationFolder() + WithTrailingSlash(folder) + MonthFolder(moment) + fileName;
}

bool AppendStampedLine(const std::string& fileName, std::string_view message,
                       const std::string& folder, TDateTime moment) {
  try {
    std::string dir = ApplicationFolder() + WithTrailingSlash(folder);
    // The month folder is only tried below a folder that exists (one report per failure).
    bool created = CriaPasta(dir);
    dir += MonthFolder(moment);
    created = created && CriaPasta(dir);
    if (!created && !IsFullPath(fileName)) return false;
    const std::string path = IsFullPath(fileName) ? fileName : dir + fileName;
    const std::string line = StampedLine(message, moment);

    std::lock_guard lock(g_appendMutex);
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    const bool whole = WriteAll(fd, line);
    ::close(fd);
    return whole;
  } catch (...) {
    // The line is lost; logging never fails towards its caller.
    return false;
  }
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
  if (!fs::is_regular_file(path, ec)) throw std::runtime_error("Arquivo .log não encontrado.");
  std::ifstream in(path, std::ios::binary);
  if (!in)
    throw std::runtime_error(std::string("Erro ao ler arquivo de log: ") + std::strerror(errno));
  // Line by line, each line then ended by CR LF (so the text ends with one).
  std::string text, line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    text += line;
    text += "\r\n";
  }
  return text;
}

std::string LeLogData(TDateTime date) {
  return LeArquivoLog(logfiles::DayName(date) + ".log",
                      PastaLogServico() + logfiles::MonthFolder(date));
}

std::string PastaAplicacao() { return ApplicationFolder(); }

std::string PastaLogServico() { return ExecutableName() + "/Logs/"; }

bool CriaPasta(const std::string& folder) {
  std::error_code ec;
  if (!folder.empty() && fs::is_directory(folder, ec)) return true;
  std::string reason;
  if (folder.empty()) {
    reason = std::strerror(ENOENT);
  } else {
    fs::create_directories(folder, ec);
    std::error_code check;
    // Another thread may have created it meanwhile: what counts is that it exists now.
    if (fs::is_directory(folder, check)) return true;
    reason = ec ? ec.message() : std::strerror(ENOTDIR);
  }
  // The service has no desktop: the report goes to the standard error stream (the service
  // manager's journal) and nobody is waited for.
  std::fprintf(stderr, "Erro ao criar diretório: %s\n", reason.c_str());
  return false;
}
