#pragma once
// Internals shared by the log writer, the API logs and the readers: paths and the one appender.
#include <cstdint>
#include <string>
#include <string_view>

#include "util/datetime.h"

namespace velmora::logging {
namespace logfiles {

// The clock read once for a line, decoded once: the stamp and the parts of the file's path all
// come from it, so a line written at midnight cannot land in a mixed folder/file.
class LineTime {
 public:
  explicit LineTime(util::TDateTime moment);

  util::TDateTime Moment() const { return moment_; }
  // "dd/mm/yy hh:nn:ss"
  std::string_view Stamp() const { return {stamp_, sizeof stamp_}; }
  // "ddmmyy"
  std::string_view DayName() const { return {day_, sizeof day_}; }
  // "yyyymm/"
  std::string_view MonthFolder() const { return {month_, sizeof month_}; }
  // The moment in whole seconds (as stamped), counted from 01/01/1970: changes with every second
  // the stamp shows.
  int64_t Second() const { return second_; }

 private:
  util::TDateTime moment_;
  char stamp_[17];
  char day_[6];
  char month_[7];
  int64_t second_;
};

// Which opening of a file a line went into: every time the appender opens a file (the first
// line, a file at the path replaced by another one, a file reopened after being closed for want
// of use) it is another opening. Two lines with the same opening went into the same file.
struct FileOpening {
  uint64_t number = 0;  // 0: none
  bool operator==(const FileOpening&) const = default;
};

// "dd/mm/yy hh:nn:ss - " + message + CR LF, appended to <application folder><folder><YYYYMM>/
// <fileName> (fileName alone when it is a full path) with one write, every part of the path and
// the stamp taken from the one moment given. The line is in the file when this returns (no
// buffering in the process). The files written to stay open (see log_files.cpp for when they are
// reopened); the folders are made only when a file is opened. Appends are serialised in the
// process; every error loses the line silently (false: the line was not written, or not whole).
// `written`, when given, receives the opening of the file the line went into.
bool AppendStampedLine(std::string_view fileName, std::string_view message, std::string_view folder,
                       const LineTime& time, FileOpening* written = nullptr);
bool AppendStampedLine(const std::string& fileName, std::string_view message,
                       const std::string& folder, util::TDateTime moment);

// The file AppendStampedLine appends to for these arguments.
std::string StampedFilePath(std::string_view fileName, std::string_view folder,
                            const LineTime& time);
std::string StampedFilePath(const std::string& fileName, const std::string& folder,
                            util::TDateTime moment);

// The line as it goes into the file.
std::string StampedLine(std::string_view message, const LineTime& time);
std::string StampedLine(std::string_view message, util::TDateTime moment);

// "yyyymm/" of the moment.
std::string MonthFolder(util::TDateTime moment);
// "ddmmyy" of the moment.
std::string DayName(util::TDateTime moment);

// A file name holding '/' (on Windows also a backslash) is a full path.
bool IsFullPath(std::string_view fileName);

// Closes every log file kept open (the next line opens its file again). Windows cannot remove
// a folder while a file in it is open: whoever removes a log folder closes them first.
void CloseOpenFiles();
// The folder with exactly one trailing '/' (an empty folder stays empty).
std::string WithTrailingSlash(std::string folder);

}  // namespace logfiles

}  // namespace velmora::logging
