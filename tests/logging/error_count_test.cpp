// The count of an error message's occurrences in the day's log, kept in memory, against the
// count made by reading the whole file (the meaning of the count).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "log_fixture.h"
#include "logging/error_occurrences.h"
#include "logging/log_escape.h"
#include "logging/log_files.h"
#include "util/text.h"
#include "util/json_values.h"

using namespace velmora::util;
using namespace velmora::core;
using namespace velmora::logging;
using namespace velmora::database;

namespace {

const char* kToday = "velmora01/Logs/202412/151224.log";

// Occurrences of the message in today's file, read whole; 0 without a file.
int CountReadingTheFile(const std::string& message) {
  try {
    return ContaOcorrencias(UpperText(message), UpperText(LeLogData(Now())));
  } catch (const std::exception&) {
    return 0;
  }
}

// With LogThreshold 1 every count above 0 is handed over, so each line shows its count.
class ErrorCount : public LogTest {
 protected:
  void Log(const std::string& message, bool detail = false) {
    const size_t before = sink_.errors().size();
    GravaLog(message, detail);
    // A message is written, counted and handed over as one line (its controls escaped).
    const std::string written = EscapeLogValue(message);
    const bool counted = UpperText(written).find("ERRO") != std::string::npos;
    const int expected = counted ? CountReadingTheFile(written) : 0;
    const auto errors = sink_.errors();
    if (expected == 0) {
      EXPECT_EQ(errors.size(), before) << message;
    } else {
      ASSERT_EQ(errors.size(), before + 1) << message;
      EXPECT_EQ(errors.back(), std::make_pair(written, expected)) << message;
    }
  }
};

TEST_F(ErrorCount, SeededFromTheFileOfAnEarlierRun) {
  folder_.Write(kToday,
                "15/12/24 07:00:00 - Erro ao conectar banco\r\n"
                "15/12/24 07:00:01 - Serviço iniciado\r\n"
                "15/12/24 07:00:02 - Falha: ERRO AO CONECTAR BANCO (2 tentativas)\r\n");
  instalacao_.LogThreshold = 3;
  GravaLog("Erro ao conectar banco");
  ASSERT_EQ(sink_.errors().size(), 1u);
  EXPECT_EQ(sink_.errors()[0], std::make_pair(std::string("Erro ao conectar banco"), 3));

  instalacao_.LogThreshold = 1;
  Log("erro ao conectar BANCO");
  Log("Falha: erro ao conectar banco");  // new message: counted in the lines kept from the file
}

TEST_F(ErrorCount, FollowsManyLinesAndTheDayChanges) {
  instalacao_.LogThreshold = 1;
  const std::vector<std::string> messages = {
      "Erro no banco",
      "Erro no banco: tempo esgotado; erro no banco",  // holds the first twice
      "ERRO: estoque negativo",
      "Aviso sem a palavra",
      "Erro em\r\nduas linhas",  // written, and counted, as one line
  };
  for (int i = 0; i < 60; ++i) {
    Log(messages[static_cast<size_t>(i) % messages.size()],
        /*detail=*/i % 7 == 3);  // some detail lines are not written
    if (i == 20) instalacao_.LogExtenso = true;
    if (i == 30) SetClock(2024, 12, 15, 23, 59, 59);
    if (i == 40) SetClock(2024, 12, 16, 0, 0, 0);  // a new day: counts start again
  }
  // Lines written without a threshold are not counted as they go, but they are in the file.
  instalacao_.LogThreshold = 0;
  GravaLog("Erro no banco");
  GravaLog("ERRO: estoque negativo");
  instalacao_.LogThreshold = 1;
  Log("Erro no banco");
  Log("ERRO: estoque negativo");
  // Back to the previous day: its file is read again.
  SetClock(2024, 12, 15, 23, 59, 59);
  for (const auto& m : messages) Log(m);
}

TEST_F(ErrorCount, NoFileTodayCountsNothing) {
  instalacao_.LogThreshold = 1;
  Log("Erro de detalhe", /*detail=*/true);  // LogExtenso off: not written
  EXPECT_FALSE(folder_.Exists(kToday));
  Log("Erro escrito");
  Log("Erro de detalhe", /*detail=*/true);
}

// The day's log moved away (an operator's rotation) or deleted: the writer makes a new file, and
// the counts are those of the new file as read back.
TEST_F(ErrorCount, CountsFollowTheFileMadeAfterAMoveOrDeletion) {
  instalacao_.LogThreshold = 1;
  Log("Erro no banco");
  Log("Erro no banco");
  std::filesystem::rename(folder_.path() / kToday,
                          folder_.path() / "velmora01/Logs/202412/151224.log.1");
  SetClock(2024, 12, 15, 8, 3, 8);
  Log("Aviso");  // not an error line: only notices the move
  Log("Erro no banco");
  std::filesystem::remove(folder_.path() / kToday);
  SetClock(2024, 12, 15, 8, 3, 9);
  Log("Erro no banco");
  Log("Erro no banco");
}

// Writing a line and counting are one step: threads logging the same error see every count once.
TEST_F(ErrorCount, ConcurrentErrorLinesSeeEveryCountOnce) {
  folder_.Write(kToday, "15/12/24 07:00:00 - Erro repetido\r\n");
  instalacao_.LogThreshold = 1;
  constexpr int kThreads = 8;
  constexpr int kLines = 100;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([] {
      for (int i = 0; i < kLines; ++i) GravaLog("Erro repetido");
    });
  for (auto& th : threads) th.join();
  std::vector<int> counts;
  for (const auto& e : sink_.errors()) counts.push_back(e.second);
  std::sort(counts.begin(), counts.end());
  std::vector<int> expected(kThreads * kLines);
  std::iota(expected.begin(), expected.end(), 2);  // the earlier run's line is the first
  EXPECT_EQ(counts, expected);
}

// The limits of what is kept change nothing in the counts.
TEST_F(ErrorCount, LimitsOfWhatIsKeptDoNotChangeTheCounts) {
  struct Limits {
    size_t counts;
    size_t textBytes;
  } limits[] = {{1024, size_t{32} << 20}, {1, size_t{32} << 20}, {1024, 0}, {2, 150}};
  const std::vector<std::string> messages = {"ERRO A", "ERRO B", "ERRO A ERRO A", "ERRO C", "OK"};
  for (const auto& l : limits) {
    ScopedTempFolder folder;
    const std::string file = folder.str() + "dia.log";
    folder.Write("dia.log", "01/01/25 00:00:00 - ERRO A\r\n");
    logfiles::ErrorOccurrences occurrences(l.counts, l.textBytes);
    for (int i = 0; i < 30; ++i) {
      const std::string& m = messages[static_cast<size_t>(i) % messages.size()];
      const std::string record = logfiles::StampedLine(m, 0);
      std::ofstream(file, std::ios::binary | std::ios::app) << record;
      occurrences.Appended(file, record);
      for (const auto& asked : messages) {
        if (asked == "OK") continue;
        ASSERT_EQ(occurrences.Count(file, asked), logfiles::CountInFile(file, asked).value())
            << "limits " << l.counts << "/" << l.textBytes << ", line " << i << ", " << asked;
      }
    }
  }
}

}  // namespace
