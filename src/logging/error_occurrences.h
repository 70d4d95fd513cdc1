#pragma once
// How often an error message occurs in the day's service log, without reading the file for every
// error line. The file's error lines are read once, at the first count for that file (so again
// when the day, and with it the file, changes), and kept in upper case; every record the log
// writer appends afterwards is added to them and to the counts already made. A count equals
// counting in the whole file as read back: the non-overlapping occurrences of the upper-case
// message in the upper-case text.
//
// Not thread-safe: the log writer calls it under its error-count lock. It sees the file's
// content when it reads it and then only what is reported with Appended; whoever appends to the
// file without reporting it calls Forget, so that the next count reads the file again.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace velmora::logging {
namespace logfiles {

class ErrorOccurrences {
 public:
  // Beyond `maxCounts` messages the counts start again (each is counted anew from the kept lines
  // when asked again); beyond `maxTextBytes` of kept lines the lines are dropped, and a message
  // not yet counted is then counted in the file itself.
  explicit ErrorOccurrences(size_t maxCounts = 1024, size_t maxTextBytes = size_t{32} << 20);

  // `upperRecord` (a stamped line as written, CR LF included, in upper case) was appended to
  // `file`.
  void Appended(const std::string& file, std::string_view upperRecord);

  // Occurrences of `upperMessage` in `file` now; 0 when the file does not exist or cannot be
  // read. A message holding a line break, or without "ERRO" (whose lines are not kept), is
  // counted in the file itself.
  int Count(const std::string& file, const std::string& upperMessage);

  void Forget();

 private:
  bool Seed(const std::string& file);
  void Keep(std::string_view upperLine);

  size_t maxCounts_;
  size_t maxTextBytes_;
  std::string file_;  // the file described below; empty: none
  bool haveText_ = false;
  // The file's lines that contain "ERRO", each ended by '\n' (only such lines can hold a message
  // that contains "ERRO", and no such message spans two lines).
  std::string text_;
  std::unordered_map<std::string, int> counts_;
};

// Occurrences of `upperMessage` in the upper-case text of `file` as read back; nullopt when the
// file does not exist or cannot be read.
std::optional<int> CountInFile(const std::string& file, const std::string& upperMessage);

}  // namespace logfiles

}  // namespace velmora::logging
