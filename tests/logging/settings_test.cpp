/*
 * Checks how settings are read from an ini file and how the running configuration is printed as
 * text. Two tests write an ini file into the fixture's folder and read it back through LeIni: one
 * covers the lookup and default rules, the other uses a parse counter to show that repeated reads
 * share one parse until the file changes. The last test fills the fixture's installation record
 * and compares the whole dump character by character, so a renamed key, a moved line or another
 * line ending fails it.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "log_fixture.h"
#include "util/ini_file.h"

using namespace velmora::util;
using namespace velmora::core;
using namespace velmora::logging;
using namespace velmora::database;

namespace {

// The default comes back only when the file, the section or the key is absent. Section and key
// match in either case.
TEST_F(LogTest, LeIniReadsTheSettingsFile) {
  folder_.Write("Velmora01.ini",
                "[CONFIG]\r\n"
                "QN_URL=https://central.example/api/\r\n"
                "QN_URL_JSON=\r\n"
                "Aspas=\"com aspas\"\r\n"
                "[OUTRA]\r\n"
                "QN_URL=outra\r\n");
  EXPECT_EQ(LeIni("Velmora01.ini", "CONFIG", "QN_URL", "padrao"), "https://central.example/api/");
  EXPECT_EQ(LeIni("Velmora01.ini", "config", "qn_url", "padrao"), "https://central.example/api/");
  EXPECT_EQ(LeIni("Velmora01.ini", "CONFIG", "QN_URL_JSON", "padrao"), "");  // present, empty
  // The surrounding quotes are not part of the value.
  EXPECT_EQ(LeIni("Velmora01.ini", "CONFIG", "Aspas", ""), "com aspas");
  EXPECT_EQ(LeIni("Velmora01.ini", "CONFIG", "Falta", "padrao"), "padrao");
  EXPECT_EQ(LeIni("Velmora01.ini", "NENHUMA", "QN_URL", "padrao"), "padrao");
  EXPECT_EQ(LeIni("Nao.ini", "CONFIG", "QN_URL", "padrao"), "padrao");
  // A full path works as well as a bare name, and the same key in another section keeps its own
  // value.
  EXPECT_EQ(LeIni(folder_.str() + "Velmora01.ini", "OUTRA", "QN_URL", ""), "outra");
}

TEST_F(LogTest, LeIniParsesTheSettingsFileOnceUntilItChanges) {
  folder_.Write("Velmora01.ini", "[CONFIG]\nQN_URL=antiga\nLogExtenso=SIM\n");
  const auto path = folder_.path() / "Velmora01.ini";
  // Backdating by an hour gives the later rewrite a clearly different write time, even where file
  // times are coarse.
  std::filesystem::last_write_time(
      path, std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
  const uint64_t before = IniParseCount();
  for (int i = 0; i < 100; ++i) {
    ASSERT_EQ(LeIni("Velmora01.ini", "CONFIG", "QN_URL", ""), "antiga");
    ASSERT_EQ(LeIni("Velmora01.ini", "CONFIG", "LogExtenso", ""), "SIM");
  }
  // Two hundred reads, one parse; the difference is taken because earlier reads may already have
  // raised the counter.
  EXPECT_EQ(IniParseCount() - before, 1u);

  folder_.Write("Velmora01.ini", "[CONFIG]\nQN_URL=nova\n");
  EXPECT_EQ(LeIni("Velmora01.ini", "CONFIG", "QN_URL", ""), "nova");
  // The rewrite dropped this key, so its old value SIM must not survive from the first parse.
  EXPECT_EQ(LeIni("Velmora01.ini", "CONFIG", "LogExtenso", "padrao"), "padrao");
}

TEST_F(LogTest, ConfigurationDump) {
  instalacao_.Appname = "ServerProdutos";
  instalacao_.VerApp = 1711;
  instalacao_.LogExtenso = true;
  instalacao_.LogThreshold = 3;
  const TWebSchedule agenda;  // its defaults

  // The same object serves as identity and as keys. Strings left unset print as nothing between
  // the equals sign and the semicolon.
  const std::string dump = TextoConfiguracao({.identidade = instalacao_,
                                              .chaves = instalacao_,
                                              .webTempo = agenda.Tempo.load(),
                                              .webLiveInterval = agenda.LiveInterval.load(),
                                              .webUsarWebMethods = agenda.UsarWebMethods.load(),
                                              .restTimeout = 15000,
                                              .restRetry = 1});

  EXPECT_EQ(dump,
            "App = ServerProdutos;\r\n"
            "VerApp = 1711;\r\n"
            "CNPJ = ;\r\n"
            "Razao = ;\r\n"
            "Fantasia = ;\r\n"
            "LogExtenso = True;\r\n"
            "LogThreshold = 3;\r\n"
            "Weblog = False;\r\n"
            "Banco = ;\r\n"
            "Instancia = ;\r\n"
            "Web.Tempo = 60;\r\n"
            "Web.LiveInterval = 3600;\r\n"
            "Web.UsarWebMethods = False;\r\n"
            "REST.Timeout = 15000;\r\n"
            "REST.Retry = 1;\r\n");
}

}  // namespace
