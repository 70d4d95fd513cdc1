// The log files the writer keeps open: files moved away or deleted under it, folders removed,
// the day and the month changing, many threads and more files than it keeps open.
#include <dirent.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "log_fixture.h"

using namespace velmora::util;
using namespace velmora::core;
using namespace velmora::logging;
using namespace velmora::database;

namespace {

namespace fs = std::filesystem;

const char* kToday = "velmora01/Logs/202412/151224.log";

// The messages of a log file's lines, in order; every line must be whole.
std::vector<std::string> Messages(const std::string& text) {
  std::vector<std::string> messages;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    EXPECT_TRUE(line.size() >= 21 && line.back() == '\r' && line.compare(17, 3, " - ") == 0)
        << "not a whole line: " << line;
    if (line.size() >= 21) messages.push_back(line.substr(20, line.size() - 21));
  }
  return messages;
}

// The caller each thread of a test serves.
thread_local std::string t_callerAddress;

// Open descriptors of this process on files below `folder`.
int OpenFilesBelow(const std::string& folder) {
  int count = 0;
  for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
    std::error_code ec;
    const std::string target = fs::read_symlink(entry.path(), ec).string();
    if (!ec && target.rfind(folder, 0) == 0) ++count;
  }
  return count;
}

// Whatever an operator or a test does to the day's log while the service writes it, the first
// line of a later second goes into a new file at the path, with its folders made again; the
// lines of the same second still land whole in the file that was there.
TEST_F(LogTest, FileMovedOrDeletedUnderTheWriterIsMadeAgain) {
  struct Case {
    const char* name;
    const char* away;  // what the moved file is called afterwards ("" when it is gone)
    void (*act)(const fs::path& root);
  } cases[] = {
      {"file moved away", "velmora01/Logs/202412/151224.log.1",
       [](const fs::path& root) {
         fs::rename(root / kToday, root / "velmora01/Logs/202412/151224.log.1");
       }},
      {"month folder moved away", "velmora01/Logs/antigo/151224.log",
       [](const fs::path& root) {
         fs::rename(root / "velmora01/Logs/202412", root / "velmora01/Logs/antigo");
       }},
      {"file deleted", "", [](const fs::path& root) { fs::remove(root / kToday); }},
      {"month folder deleted", "",
       [](const fs::path& root) { fs::remove_all(root / "velmora01/Logs/202412"); }},
      {"log folder deleted", "", [](const fs::path& root) { fs::remove_all(root / "velmora01"); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(folder_.path() / "velmora01");
    SetClock(2024, 12, 15, 8, 3, 7);
    GravaLog("antes");
    c.act(folder_.path());
    GravaLog("no mesmo segundo");
    SetClock(2024, 12, 15, 8, 3, 8);
    GravaLog("depois");
    GravaLog("depois 2");
    EXPECT_EQ(File(kToday),
              "15/12/24 08:03:08 - depois\r\n"
              "15/12/24 08:03:08 - depois 2\r\n");
    if (*c.away) {
      EXPECT_EQ(File(c.away),
                "15/12/24 08:03:07 - antes\r\n"
                "15/12/24 08:03:07 - no mesmo segundo\r\n");
    }
  }
}

// The day's file and the per-caller copy follow the clock into the next day's file, in the next
// month's (and year's) folder, and back.
TEST_F(LogTest, DayAndMonthChangesOpenTheNextFiles) {
  struct Case {
    int year, month, day;  // the last day of the pair; the next is the day after
    const char* before;    // the day's log before midnight
    const char* after;     // and after
  } cases[] = {
      {2024, 12, 14, "velmora01/Logs/202412/141224.log", "velmora01/Logs/202412/151224.log"},
      {2025, 1, 31, "velmora01/Logs/202501/310125.log", "velmora01/Logs/202502/010225.log"},
      {2024, 12, 31, "velmora01/Logs/202412/311224.log", "velmora01/Logs/202501/010125.log"},
  };
  SetCurrentCallerAddressProvider([] { return std::string("10.0.0.7"); });
  instalacao_.LogDisp = true;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.before);
    SetClock(c.year, c.month, c.day, 23, 59, 59);
    GravaLog("antes");
    TDateTime next = EncodeDate(c.year, c.month, c.day) + 1;
    clock_.store(next);
    GravaLog("depois");
    SetClock(c.year, c.month, c.day, 23, 59, 59);  // a clock set back writes the earlier file
    GravaLog("de volta");
    EXPECT_EQ(Messages(File(c.before)), (std::vector<std::string>{"antes", "de volta"}));
    EXPECT_EQ(Messages(File(c.after)), (std::vector<std::string>{"depois"}));
    std::string copy = c.after;
    copy.replace(copy.size() - 4, 4, "_10007.log");
    EXPECT_EQ(Messages(File(copy)), (std::vector<std::string>{"depois"}));
  }
}

// A line that could not be written (its folder blocked) is not remembered as a failure: the next
// line, in the same second, gets through once the way is free.
TEST_F(LogTest, BlockedFolderIsTriedAgainOnTheNextLine) {
  folder_.Write("velmora01/Logs", "a file where the log folder should be");
  testing::internal::CaptureStderr();
  GravaLog("perdida");
  GravaLog("perdida 2");
  const std::string err = testing::internal::GetCapturedStderr();
  size_t reports = 0;
  for (size_t at = err.find("Erro ao criar diretório: "); at != std::string::npos;
       at = err.find("Erro ao criar diretório: ", at + 1))
    ++reports;
  EXPECT_EQ(reports, 2u) << err;  // one per failed line
  fs::remove(folder_.path() / "velmora01/Logs");
  GravaLog("escrita");
  EXPECT_EQ(File(kToday), "15/12/24 08:03:07 - escrita\r\n");
}

// Many threads, each with a per-caller copy of its own (more files than the writer keeps open),
// while one of them keeps moving the day's log away and the clock on: every line is in
// exactly one of the service's files and in its caller's copy, whole, and the writer holds no
// more than a bounded number of files open.
TEST_F(LogTest, ManyThreadsManyFilesAndMovesLoseNoLine) {
  constexpr int kThreads = 40;
  constexpr int kLines = 300;
  SetCurrentCallerAddressProvider([] { return t_callerAddress; });
  instalacao_.LogDisp = true;
  const fs::path month = folder_.path() / "velmora01/Logs/202412";

  // The first thread moves the day's log away after every 50 of its lines (but the last) and
  // sets the clock one second on, so that the writer notices; at the latest its own next line
  // makes the file again.
  constexpr int kMoveEvery = 50;
  std::atomic<int> failedMoves{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([t, &month, &failedMoves] {
      t_callerAddress = "10.1.0." + std::to_string(t);
      for (int i = 0; i < kLines; ++i) {
        GravaLog("thread " + std::to_string(t) + " linha " + std::to_string(i));
        if (t == 0 && (i + 1) % kMoveEvery == 0 && i + 1 < kLines) {
          std::error_code ec;
          fs::rename(month / "151224.log", month / ("movido-" + std::to_string(i) + ".txt"), ec);
          if (ec) ++failedMoves;
          clock_.store(clock_.load() + 1.0 / 86400);
        }
      }
    });
  for (auto& th : threads) th.join();
  EXPECT_EQ(failedMoves.load(), 0);
  EXPECT_LE(OpenFilesBelow(folder_.str()), 32);

  std::map<std::string, int> seen;
  int serviceFiles = 0;
  for (const auto& entry : fs::directory_iterator(month)) {
    const std::string name = entry.path().filename().string();
    if (name.find('_') != std::string::npos) continue;  // a per-caller copy
    ++serviceFiles;
    for (const auto& m : Messages(folder_.Read(fs::relative(entry.path(), folder_.path()))))
      ++seen[m];
  }
  EXPECT_EQ(serviceFiles, kLines / kMoveEvery);  // the moved ones and today's
  ASSERT_EQ(seen.size(), static_cast<size_t>(kThreads * kLines));
  for (const auto& [message, times] : seen) ASSERT_EQ(times, 1) << message;
  for (int t = 0; t < kThreads; ++t) {
    const auto copy =
        Messages(File("velmora01/Logs/202412/151224_1010" + std::to_string(t) + ".log"));
    ASSERT_EQ(copy.size(), static_cast<size_t>(kLines)) << t;
    for (size_t i = 0; i < static_cast<size_t>(kLines); ++i)
      ASSERT_EQ(copy[i], "thread " + std::to_string(t) + " linha " + std::to_string(i));
  }
}

}  // namespace
