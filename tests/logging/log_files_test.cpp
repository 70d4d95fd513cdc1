#include <gtest/gtest.h>

#include <stdexcept>

#include "log_fixture.h"

using namespace velmora::util;
using namespace velmora::core;
using namespace velmora::logging;
using namespace velmora::database;

namespace {

TEST_F(LogTest, GravaLinhaArquivoAddsTheMonthFolder) {
  GravaLinhaArquivo("nota.log", "linha", "extra/");
  EXPECT_EQ(File("extra/202412/nota.log"), "15/12/24 08:03:07 - linha\r\n");
  // A name holding '/' is a full path; the folders are still made.
  const std::string full = folder_.str() + "direto.log";
  GravaLinhaArquivo(full, "completo", "outra/");
  EXPECT_EQ(File("direto.log"), "15/12/24 08:03:07 - completo\r\n");
  EXPECT_TRUE(folder_.Exists("outra/202412"));
}

TEST_F(LogTest, LeArquivoLogEndsEveryLineWithCrLf) {
  folder_.Write("logs/a.log", "um\r\ndois\ntrês");
  EXPECT_EQ(LeArquivoLog("a.log", "logs/"), "um\r\ndois\r\ntrês\r\n");
  EXPECT_EQ(LeArquivoLog(folder_.str() + "logs/a.log", "ignorada/"), "um\r\ndois\r\ntrês\r\n");
  folder_.Write("logs/vazio.log", "");
  EXPECT_EQ(LeArquivoLog("vazio.log", "logs/"), "");
}

TEST_F(LogTest, MissingLogFile) {
  try {
    LeArquivoLog("nao-existe.log", "logs/");
    FAIL() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Arquivo .log não encontrado.");
  }
  EXPECT_THROW(LeLogData(EncodeDate(2024, 12, 14)), std::runtime_error);
}

TEST_F(LogTest, LeLogDataReadsTheServiceLogOfTheDay) {
  GravaLog("hoje");
  EXPECT_EQ(LeLogData(EncodeDate(2024, 12, 15)), "15/12/24 08:03:07 - hoje\r\n");
  EXPECT_EQ(PastaLogServico(), "velmora01/Logs/");
  EXPECT_EQ(PastaAplicacao(), folder_.str());
}

TEST_F(LogTest, CriaPasta) {
  EXPECT_TRUE(CriaPasta(folder_.str() + "a/b/c"));
  EXPECT_TRUE(CriaPasta(folder_.str() + "a/b/c"));  // already there
  folder_.Write("arquivo", "x");
  testing::internal::CaptureStderr();
  EXPECT_FALSE(CriaPasta(folder_.str() + "arquivo/sub"));
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err.rfind("Erro ao criar diretório: ", 0), 0u) << err;
}

}  // namespace
