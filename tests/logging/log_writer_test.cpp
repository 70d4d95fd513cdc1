#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "log_fixture.h"

using namespace velmora::util;
using namespace velmora::core;
using namespace velmora::logging;
using namespace velmora::database;

namespace {

const char* kToday = "velmora01/Logs/202412/151224.log";

TEST_F(LogTest, LineFormatAndFolderLayout) {
  GravaLog("Iniciando serviço. Versão: 1711");
  SetClock(2024, 12, 15, 23, 4, 59);
  GravaLog("segunda linha");
  EXPECT_EQ(File(kToday),
            "15/12/24 08:03:07 - Iniciando serviço. Versão: 1711\r\n"
            "15/12/24 23:04:59 - segunda linha\r\n");
}

TEST_F(LogTest, DetailLinesOnlyWithLogExtenso) {
  GravaLog("detalhe escondido", true);
  EXPECT_FALSE(folder_.Exists(kToday));
  instalacao_.LogExtenso = true;
  GravaLog("detalhe visível", true);
  GravaLog("sempre");
  EXPECT_EQ(File(kToday),
            "15/12/24 08:03:07 - detalhe visível\r\n"
            "15/12/24 08:03:07 - sempre\r\n");
}

TEST_F(LogTest, NewFileAtMidnightAndNewFolderEachMonth) {
  SetClock(2025, 1, 31, 23, 59, 59);
  GravaLog("antes");
  SetClock(2025, 2, 1, 0, 0, 0);
  GravaLog("depois");
  EXPECT_EQ(File("velmora01/Logs/202501/310125.log"), "31/01/25 23:59:59 - antes\r\n");
  EXPECT_EQ(File("velmora01/Logs/202502/010225.log"), "01/02/25 00:00:00 - depois\r\n");
}

TEST_F(LogTest, EveryThirdRepetitionOfAnErrorGoesToTheCentralErrorLog) {
  instalacao_.LogThreshold = 3;
  for (int i = 1; i <= 9; ++i)
    GravaLog(i % 2 ? "Erro ao conectar banco" : "erro ao CONECTAR banco");
  GravaLog("Falha sem a palavra");  // not an error line: never counted
  const auto errors = sink_.errors();
  ASSERT_EQ(errors.size(), 3u);
  EXPECT_EQ(errors[0], std::make_pair(std::string("Erro ao conectar banco"), 3));
  EXPECT_EQ(errors[1], std::make_pair(std::string("erro ao CONECTAR banco"), 6));
  EXPECT_EQ(errors[2], std::make_pair(std::string("Erro ao conectar banco"), 9));
  EXPECT_TRUE(sink_.lines().empty());  // Weblog is off
}

TEST_F(LogTest, ErrorCountIsOfTextOccurrences) {
  instalacao_.LogThreshold = 2;
  GravaLog("Erro no banco: tempo esgotado; Erro no banco");  // two occurrences of the shorter
  EXPECT_TRUE(sink_.errors().empty());                       // of itself: one
  GravaLog("Erro no banco");                                 // three: not a multiple of 2
  EXPECT_TRUE(sink_.errors().empty());
  GravaLog("ERRO NO BANCO");  // four
  ASSERT_EQ(sink_.errors().size(), 1u);
  EXPECT_EQ(sink_.errors()[0].second, 4);
}

TEST_F(LogTest, ErrorLinesNotWrittenAreNotCounted) {
  instalacao_.LogThreshold = 1;
  GravaLog("Erro de detalhe", true);  // LogExtenso off: no file today, count 0
  EXPECT_TRUE(sink_.errors().empty());
  instalacao_.LogThreshold = 0;
  GravaLog("Erro sem limite");
  EXPECT_TRUE(sink_.errors().empty());
}

TEST_F(LogTest, WebLogGetsEveryLineDetailIncluded) {
  instalacao_.Weblog = true;
  GravaLog("detalhe", true);
  GravaLog("normal");
  EXPECT_EQ(sink_.lines(), (std::vector<std::string>{"detalhe", "normal"}));
  EXPECT_EQ(File(kToday), "15/12/24 08:03:07 - normal\r\n");
  SetWebLogSink(nullptr);
  GravaLog("sem destino");  // no sink installed: only the file
  EXPECT_EQ(sink_.lines().size(), 2u);
}

// Inside LinhasSoLocais a thread's lines stay out of the web log and its detail lines are not
// written; the switches themselves and every other thread are untouched.
TEST_F(LogTest, LinesKeptLocalOnOneThreadOnly) {
  instalacao_.Weblog = true;
  instalacao_.LogExtenso = true;
  {
    const LinhasSoLocais soLocais;
    GravaLog("detalhe local", true);
    GravaLog("local");
    std::thread([] { GravaLog("outra thread", true); }).join();
    EXPECT_TRUE(instalacao_.Weblog.load());
    EXPECT_TRUE(instalacao_.LogExtenso.load());
  }
  GravaLog("depois", true);
  EXPECT_EQ(sink_.lines(), (std::vector<std::string>{"outra thread", "depois"}));
  EXPECT_EQ(File(kToday),
            "15/12/24 08:03:07 - local\r\n15/12/24 08:03:07 - outra thread\r\n"
            "15/12/24 08:03:07 - depois\r\n");
}

TEST_F(LogTest, PerCallerCopyWhileLogDispIsOn) {
  SetCurrentCallerAddressProvider([] { return std::string("192.168.0.15"); });
  GravaLog("sem cópia");
  EXPECT_FALSE(folder_.Exists("velmora01/Logs/202412/151224_192168015.log"));
  instalacao_.LogDisp = true;
  GravaLog("requisição", true);  // copied whatever the detail flag
  EXPECT_EQ(File("velmora01/Logs/202412/151224_192168015.log"),
            "15/12/24 08:03:07 - requisição\r\n");
  EXPECT_EQ(File(kToday), "15/12/24 08:03:07 - sem cópia\r\n");

  // No session (the provider fails or has no address): the copy is skipped, the log is not.
  SetCurrentCallerAddressProvider([]() -> std::string { throw std::runtime_error("sem sessão"); });
  GravaLog("a");
  SetCurrentCallerAddressProvider([] { return std::string(); });
  GravaLog("b");
  EXPECT_EQ(File(kToday),
            "15/12/24 08:03:07 - sem cópia\r\n15/12/24 08:03:07 - a\r\n"
            "15/12/24 08:03:07 - b\r\n");
}

TEST_F(LogTest, UnwritableFolderLosesTheLineQuietly) {
  folder_.Write("velmora01", "a file where the log folder should be");
  testing::internal::CaptureStderr();
  GravaLog("perdida");
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("Erro ao criar diretório: "), std::string::npos) << err;
  EXPECT_FALSE(folder_.Exists(kToday));
}

TEST_F(LogTest, ConcurrentWritersLoseNoLine) {
  constexpr int kThreads = 100;
  constexpr int kLines = 1000;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([t] {
      for (int i = 0; i < kLines; ++i)
        GravaLog("thread " + std::to_string(t) + " linha " + std::to_string(i));
    });
  for (auto& th : threads) th.join();

  std::istringstream in(File(kToday));
  std::set<std::string> seen;
  std::string line;
  size_t count = 0;
  while (std::getline(in, line)) {
    ++count;
    ASSERT_TRUE(line.size() > 22 && line.back() == '\r') << line;
    ASSERT_EQ(line.compare(0, 20, "15/12/24 08:03:07 - "), 0) << line;
    seen.insert(line.substr(20, line.size() - 21));
  }
  EXPECT_EQ(count, static_cast<size_t>(kThreads * kLines));
  EXPECT_EQ(seen.size(), static_cast<size_t>(kThreads * kLines));
}

}  // namespace
