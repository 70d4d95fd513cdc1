/*
 * Answers repeated counts of an error message from memory where it can. The first count for a file
 * loads its error lines through Seed; later ones use the stored count, then the kept lines, then
 * the file once those lines were dropped. Appended keeps lines and counts current. Messages and
 * records must arrive in upper case, as only text read from the file is converted here.
 */
#include "logging/error_occurrences.h"

#include "logging/log.h"
#include "util/text.h"

namespace velmora::logging {

using namespace velmora::util;
using namespace velmora::core;

namespace logfiles {

namespace {

constexpr std::string_view kErro = "ERRO";

// Kept lines become neighbours even if they were apart in the file, so a message with a line break
// could match falsely there.
bool CountedFromKeptLines(std::string_view upperMessage) {
  return upperMessage.find(kErro) != std::string_view::npos &&
         upperMessage.find_first_of("\r\n") == std::string_view::npos;
}

// Calls `f` with each line of `text` (the pieces between '\n'), the empty rest after a final
// '\n' left out.
template <class F>
void ForEachLine(std::string_view text, F&& f) {
  while (!text.empty()) {
    const size_t end = text.find('\n');
    if (end == std::string_view::npos) {
      f(text);
      return;
    }
    f(text.substr(0, end));
    text.remove_prefix(end + 1);
  }
}

}  // namespace

std::optional<int> CountInFile(const std::string& file, const std::string& upperMessage) {
  try {
    return ContaOcorrencias(upperMessage, UpperText(LeArquivoLog(file, "")));
  } catch (...) {
    // Unlike 0, nullopt keeps Count from storing a failed read as a result.
    return std::nullopt;
  }
}

ErrorOccurrences::ErrorOccurrences(size_t maxCounts, size_t maxTextBytes)
    : maxCounts_(maxCounts), maxTextBytes_(maxTextBytes) {}

void ErrorOccurrences::Forget() {
  file_.clear();
  haveText_ = false;
  // The swap releases the buffer, which clear() may keep allocated.
  std::string().swap(text_);
  counts_.clear();
}

bool ErrorOccurrences::Seed(const std::string& file) {
  Forget();
  std::string upper;
  try {
    upper = UpperText(LeArquivoLog(file, ""));
  } catch (...) {
    return false;  // no file yet (or unreadable): the next count tries again
  }
  file_ = file;
  // Must precede the loop, since Keep ignores lines while this is false.
  haveText_ = true;
  ForEachLine(upper, [&](std::string_view line) {
    if (line.find(kErro) != std::string_view::npos) Keep(line);
  });
  return true;
}

void ErrorOccurrences::Keep(std::string_view upperLine) {
  if (!haveText_) return;
  // The 1 is the '\n': with a limit of 10 and 6 bytes held, a 3-byte line fits and a 4-byte one
  // drops everything, as partial text would undercount.
  if (text_.size() + upperLine.size() + 1 > maxTextBytes_) {
    haveText_ = false;
    std::string().swap(text_);
    return;
  }
  text_ += upperLine;
  text_ += '\n';
}

void ErrorOccurrences::Appended(const std::string& file, std::string_view upperRecord) {
  if (file.empty() || file != file_) return;  // not read yet: the first count reads it whole
  ForEachLine(upperRecord, [&](std::string_view line) {
    if (line.find(kErro) == std::string_view::npos) return;
    Keep(line);
    // Runs even after the lines were dropped, so stored counts stay current.
    for (auto& [message, count] : counts_) count += ContaOcorrencias(message, line);
  });
}

int ErrorOccurrences::Count(const std::string& file, const std::string& upperMessage) {
  if (!CountedFromKeptLines(upperMessage)) return CountInFile(file, upperMessage).value_or(0);
  if (file != file_ && !Seed(file)) return 0;
  if (auto it = counts_.find(upperMessage); it != counts_.end()) return it->second;
  int count = 0;
  if (haveText_) {
    count = ContaOcorrencias(upperMessage, text_);
  } else if (auto inFile = CountInFile(file, upperMessage)) {
    count = *inFile;
  } else {
    return 0;
  }
  // With a limit of 2, a third message empties the map and is then stored alone.
  if (counts_.size() >= maxCounts_) counts_.clear();
  counts_.emplace(upperMessage, count);
  return count;
}

}  // namespace logfiles

}  // namespace velmora::logging
