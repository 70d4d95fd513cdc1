// The day's error lines, for the status page: read from the end of the day's service log, so
// lines written before a restart are shown too, and a log of any size costs one bounded read.
#include <algorithm>
#include <fstream>

#include "core/clock.h"
#include "logging/log.h"
#include "logging/log_files.h"
#include "util/file_io.h"
#include "util/text.h"

namespace velmora::logging {

using namespace velmora::util;
using namespace velmora::core;

namespace {

// How much of the end of the file is read: a day of error lines among detail lines fits many
// times over, and a request for the page never reads a whole large log.
constexpr std::streamoff kTailBytes = std::streamoff{4} << 20;

}  // namespace

std::vector<std::string> TodaysErrorLines(size_t limit) {
  std::vector<std::string> lines;
  if (limit == 0) return lines;
  const TDateTime now = Now();
  const std::string path =
      logfiles::StampedFilePath(logfiles::DayName(now) + ".log", PastaLogServico(), now);
  std::ifstream file(fileio::Utf8Path(path), std::ios::binary);
  if (!file) return lines;
  file.seekg(0, std::ios::end);
  const std::streamoff size = file.tellg();
  if (size <= 0) return lines;
  const std::streamoff start = std::max<std::streamoff>(0, size - kTailBytes);
  file.seekg(start);
  std::string tail(static_cast<size_t>(size - start), '\0');
  file.read(tail.data(), static_cast<std::streamsize>(tail.size()));
  tail.resize(static_cast<size_t>(std::max<std::streamsize>(0, file.gcount())));

  size_t at = 0;
  if (start > 0) {
    // The read began inside a line: that part is not a line of its own.
    const size_t first = tail.find('\n');
    at = first == std::string::npos ? tail.size() : first + 1;
  }
  while (at < tail.size()) {
    size_t end = tail.find('\n', at);
    if (end == std::string::npos) end = tail.size();
    std::string_view line(tail.data() + at, end - at);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (UpperText(line).find("ERRO") != std::string::npos) {
      if (lines.size() == limit) lines.erase(lines.begin());
      lines.emplace_back(line);
    }
    at = end + 1;
  }
  return lines;
}

}  // namespace velmora::logging
