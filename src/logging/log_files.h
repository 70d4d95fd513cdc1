#pragma once
// Internals shared by the log writer, the API logs and the readers: paths and the one appender.
#include <string>
#include <string_view>

#include "util/datetime.h"

namespace logfiles {

// "dd/mm/yy hh:nn:ss - " + message + CR LF, appended to <application folder><folder><YYYYMM>/
// <fileName> (fileName alone when it holds '/'), with every part of the path and the stamp taken
// from the one moment given, so a line written at midnight cannot land in a mixed folder/file.
// Appends are serialised in the process; every error loses the line silently (false: the line
// was not written, or not whole).
bool AppendStampedLine(const std::string& fileName, std::string_view message,
                       const std::string& folder, TDateTime moment);

// The file AppendStampedLine appends to for these arguments.
std::string StampedFilePath(const std::string& fileName, const std::string& folder,
                            TDateTime moment);

// The line as it goes into the file.
std::string StampedLine(std::string_view message, TDateTime moment);

// "yyyymm/" of the moment.
std::string MonthFolder(TDateTime moment);
// "ddmmyy" of the moment.
std::string DayName(TDateTime moment);

// A file name holding '/' is a full path.
bool IsFullPath(const std::string& fileName);
// The folder with exactly one trailing '/' (an empty folder stays empty).
std::string WithTrailingSlash(std::string folder);

}  // namespace logfiles
