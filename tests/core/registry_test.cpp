/*
 * Checks key and value lookups against a registry.ini in a temporary application folder, then the
 * defaults and overrides of that folder and of the executable name. LeRegistro finds the file
 * through the process-wide application folder, so the fixture sets that before a test writes its
 * sections. The lookups separate two outcomes: an absent key gives nullopt, while a key that opens
 * without the value gives empty text.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/app_folder.h"
#include "core/registry.h"
#include "support/context_guard.h"
#include "support/scoped_temp_folder.h"

using namespace velmora::util;
using namespace velmora::core;
using namespace velmora::logging;
using namespace velmora::database;

namespace {

// An absolute folder's root on this platform (Windows folders start with a drive).
#ifdef _WIN32
constexpr const char* kRaiz = "C:/";
#else
constexpr const char* kRaiz = "/";
#endif

// The guard is declared last, so it is destroyed first and puts the settings back while the folder
// still exists. It is also built before SetUp changes the application folder.
class RegistryFile : public ::testing::Test {
 protected:
  void SetUp() override { SetApplicationFolder(folder_.str()); }
  ScopedTempFolder folder_;
  ContextGuard guard_;
};

TEST_F(RegistryFile, ReadsValuesOfKeys) {
  const std::string longValue(500, 'x');
  folder_.Write("registry.ini",
                "; registry of this installation\r\n"
                "[SOFTWARE\\QN\\Velmora01]\r\n"
                "Servidor=SRV01\\SQLEXPRESS\r\n"
                "Vazio=\r\n"
                "  Recuado = valor ; não é comentário\r\n"
                "Longo=" +
                    longValue +
                    "\r\n"
                    "[SOFTWARE\\Palvo]\r\n");
  EXPECT_EQ(LeRegistro("SOFTWARE\\QN\\Velmora01", "Servidor"), "SRV01\\SQLEXPRESS");
  // Key and value names compare without regard to letter case.
  EXPECT_EQ(LeRegistro("software\\qn\\VELMORA01", "servidor"), "SRV01\\SQLEXPRESS");
  EXPECT_EQ(LeRegistro("SOFTWARE\\QN\\Velmora01", "Vazio"), "");
  // Blanks around the name and the value are dropped, yet a semicolon inside a value is kept.
  EXPECT_EQ(LeRegistro("SOFTWARE\\QN\\Velmora01", "Recuado"), "valor ; não é comentário");
  EXPECT_EQ(LeRegistro("SOFTWARE\\QN\\Velmora01", "Longo"), longValue);
  // The key opens, the value is absent: empty text.
  EXPECT_EQ(LeRegistro("SOFTWARE\\QN\\Velmora01", "NaoExiste"), "");
  EXPECT_EQ(LeRegistro("SOFTWARE\\Palvo", "Servidor"), "");
}

TEST_F(RegistryFile, LongKeyPathsAreNotCut) {
  // Each path has 9 + 60 + 2 = 71 characters and they differ only in the last, so a path cut any
  // shorter would make the two keys one.
  const std::string a = "SOFTWARE\\" + std::string(60, 'K') + "\\A";
  const std::string b = "SOFTWARE\\" + std::string(60, 'K') + "\\B";
  folder_.Write("registry.ini", "[" + a + "]\nValor=a\n[" + b + "]\nValor=b\n");
  EXPECT_EQ(LeRegistro(a, "Valor"), "a");
  EXPECT_EQ(LeRegistro(b, "Valor"), "b");
}

TEST_F(RegistryFile, MissingKeyLeavesTheCallersValue) {
  folder_.Write("registry.ini", "[SOFTWARE\\QN\\Velmora01]\nServidor=A\n");
  std::string server = "anterior";
  // Asks whether a result exists, not whether its text is empty: an empty value would still
  // replace the caller's.
  if (auto v = LeRegistro("SOFTWARE\\Palvo", "Servidor")) server = *v;
  EXPECT_EQ(server, "anterior");
  EXPECT_EQ(LeRegistro("SOFTWARE\\QN", "Servidor"), std::nullopt);  // no prefix matching
}

#ifndef _WIN32
// On Windows a missing file hands the lookup to the machine's registry
// (registry_windows_test.cpp).
TEST_F(RegistryFile, MissingFileOpensNoKey) {
  EXPECT_EQ(LeRegistro("SOFTWARE\\QN\\Velmora01", "Servidor"), std::nullopt);
}
#endif

TEST(ApplicationFolder, DefaultsAndOverrides) {
  ContextGuard guard;
  // Empty text withdraws an override, so the calls below return the defaults; the expected name is
  // that of the test program.
  SetApplicationFolder("");
  SetExecutableName("");
  const std::string exeFolder = ApplicationFolder();
  ASSERT_FALSE(exeFolder.empty());
  EXPECT_EQ(exeFolder.back(), '/');
  EXPECT_EQ(ExecutableName(), "test_core");

  SetApplicationFolder(std::string(kRaiz) + "tmp/velmora-home");
  EXPECT_EQ(ApplicationFolder(), std::string(kRaiz) + "tmp/velmora-home/");
  SetApplicationFolder(std::string(kRaiz) + "tmp/velmora-home//");
  EXPECT_EQ(ApplicationFolder(), std::string(kRaiz) + "tmp/velmora-home/");
  SetApplicationFolder("");
  EXPECT_EQ(ApplicationFolder(), exeFolder);

  SetExecutableName("servico");
  EXPECT_EQ(ExecutableName(), "servico");
  SetExecutableName("");
  EXPECT_EQ(ExecutableName(), "test_core");
}

}  // namespace
