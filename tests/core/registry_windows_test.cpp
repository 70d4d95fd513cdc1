// The Windows registry behind LeRegistro: keys made by the test itself below
// HKEY_CURRENT_USER\Software (and, where the account may, HKEY_LOCAL_MACHINE\SOFTWARE for the
// 32-bit view), removed at the end.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "core/app_folder.h"
#include "core/context.h"
#include "core/registry.h"

using namespace velmora::util;
using namespace velmora::core;
using namespace velmora::logging;
using namespace velmora::database;

namespace {

std::wstring Largo(const std::string& s) {
  const int n = ::MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
  std::wstring w(static_cast<size_t>(n), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), w.data(), n);
  return w;
}

std::string Unico() {
  static int serie = 0;
  return "VelmoraTeste-" + std::to_string(::GetCurrentProcessId()) + "-" + std::to_string(++serie);
}

// A key made for the test, "Software\\<unique>\\...", deleted from <unique> down when the test
// ends.
class ChaveTeste {
 public:
  // ok() is false when the account may not create it.
  ChaveTeste(HKEY raiz, const std::string& caminho, REGSAM visao = KEY_WOW64_64KEY)
      : raiz_(raiz), caminho_(Largo(caminho)), visao_(visao) {
    ok_ = ::RegCreateKeyExW(raiz_, caminho_.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS | visao_,
                            nullptr, &chave_, nullptr) == ERROR_SUCCESS;
  }
  ~ChaveTeste() {
    if (!ok_) return;
    ::RegCloseKey(chave_);
    const size_t pai = caminho_.find(L'\\');
    const size_t fim = caminho_.find(L'\\', pai + 1);
    HKEY software = nullptr;
    if (::RegOpenKeyExW(raiz_, caminho_.substr(0, pai).c_str(), 0, KEY_ALL_ACCESS | visao_,
                        &software) != ERROR_SUCCESS)
      return;
    ::RegDeleteTreeW(software, caminho_.substr(pai + 1, fim - pai - 1).c_str());
    ::RegCloseKey(software);
  }
  bool ok() const { return ok_; }
  void Texto(const std::string& nome, const std::string& valor, DWORD tipo = REG_SZ) {
    const std::wstring v = Largo(valor);
    ASSERT_EQ(::RegSetValueExW(chave_, Largo(nome).c_str(), 0, tipo,
                               reinterpret_cast<const BYTE*>(v.c_str()),
                               static_cast<DWORD>((v.size() + 1) * sizeof(wchar_t))),
              ERROR_SUCCESS);
  }
  void Bytes(const std::string& nome, DWORD tipo, const void* dados, DWORD tamanho) {
    ASSERT_EQ(::RegSetValueExW(chave_, Largo(nome).c_str(), 0, tipo,
                               static_cast<const BYTE*>(dados), tamanho),
              ERROR_SUCCESS);
  }

 private:
  HKEY raiz_;
  std::wstring caminho_;
  REGSAM visao_;
  HKEY chave_ = nullptr;
  bool ok_ = false;
};

// No registry file may take the registry's place: the application folder is an empty one of
// the test's own, put back afterwards.
class RegistroWindows : public ::testing::Test {
 protected:
  void SetUp() override {
    anterior_ = CurrentContext().ApplicationFolderGiven();
    pasta_ = std::filesystem::temp_directory_path() / Unico();
    std::filesystem::create_directories(pasta_);
    SetApplicationFolder(pasta_.generic_string());
  }
  void TearDown() override {
    CurrentContext().SetApplicationFolderGiven(anterior_);
    std::error_code ec;
    std::filesystem::remove_all(pasta_, ec);
  }
  std::string anterior_;
  std::filesystem::path pasta_;
};

TEST_F(RegistroWindows, ReadsTextsNumbersAndAccents) {
  const std::string caminho = "Software\\" + Unico() + "\\QN\\Velmora01";
  ChaveTeste chave(HKEY_CURRENT_USER, caminho);
  ASSERT_TRUE(chave.ok());
  chave.Texto("instancia", "SRV01\\SQLEXPRESS");
  chave.Texto("banco", "Açaí São João");
  chave.Texto("vazio", "");
  chave.Texto("caminho", "%ProgramData%\\Palvo", REG_EXPAND_SZ);
  const DWORD porta = 4294967295u;
  chave.Bytes("porta", REG_DWORD, &porta, sizeof porta);
  const uint64_t grande = 18446744073709551615ull;
  chave.Bytes("grande", REG_QWORD, &grande, sizeof grande);
  const BYTE binario[] = {1, 2, 3};
  chave.Bytes("binario", REG_BINARY, binario, sizeof binario);
  // Stored without the closing null, as some writers do.
  const wchar_t semNulo[] = {L'a', L'b'};
  chave.Bytes("semnulo", REG_SZ, semNulo, sizeof semNulo);

  struct Caso {
    const char* valor;
    const char* esperado;
  } casos[] = {
      {"instancia", "SRV01\\SQLEXPRESS"},
      {"INSTANCIA", "SRV01\\SQLEXPRESS"},  // names compare without regard to letter case
      {"banco", "Açaí São João"},
      {"vazio", ""},
      {"caminho", "%ProgramData%\\Palvo"},  // not expanded
      {"porta", "4294967295"},
      {"grande", "18446744073709551615"},
      {"binario", ""},
      {"semnulo", "ab"},
      {"naoexiste", ""},  // the key opens, the value is absent
  };
  for (const Caso& c : casos)
    EXPECT_EQ(LeRegistro(caminho, c.valor, RegistryRoot::CurrentUser), c.esperado) << c.valor;
}

TEST_F(RegistroWindows, KeyNamesInUtf8AndMissingKeys) {
  const std::string raiz = "Software\\" + Unico();
  const std::string acentuada = raiz + "\\Configuração";
  ChaveTeste chave(HKEY_CURRENT_USER, acentuada);
  ASSERT_TRUE(chave.ok());
  chave.Texto("Descrição", "ação");
  EXPECT_EQ(LeRegistro(acentuada, "Descrição", RegistryRoot::CurrentUser), "ação");
  EXPECT_EQ(LeRegistro(raiz + "\\CONFIGURAÇÃO", "Descrição", RegistryRoot::CurrentUser), "ação");

  std::string anterior = "anterior";
  if (auto v = LeRegistro(raiz + "\\NaoExiste", "x", RegistryRoot::CurrentUser)) anterior = *v;
  EXPECT_EQ(anterior, "anterior");
  EXPECT_EQ(LeRegistro(raiz + "\\Config", "Descrição", RegistryRoot::CurrentUser), std::nullopt);
  // The roots are apart: the user's key is not found below the machine's.
  EXPECT_EQ(LeRegistro(acentuada, "Descrição", RegistryRoot::LocalMachine), std::nullopt);
}

// The 32-bit ERP's keys sit in the 32-bit view below HKEY_LOCAL_MACHINE\SOFTWARE; they are read
// there only when the key does not open in the 64-bit view.
TEST_F(RegistroWindows, TheThirtyTwoBitViewWhenTheKeyIsAbsentFromTheSixtyFourBitOne) {
  const std::string soNo32 = "SOFTWARE\\" + Unico() + "\\Palvo";
  const std::string nosDois = "SOFTWARE\\" + Unico() + "\\Palvo";
  ChaveTeste erp32(HKEY_LOCAL_MACHINE, soNo32, KEY_WOW64_32KEY);
  if (!erp32.ok()) GTEST_SKIP() << "this account may not write below HKEY_LOCAL_MACHINE";
  erp32.Texto("instancia", "ERP32");
  ChaveTeste ambos32(HKEY_LOCAL_MACHINE, nosDois, KEY_WOW64_32KEY);
  ChaveTeste ambos64(HKEY_LOCAL_MACHINE, nosDois, KEY_WOW64_64KEY);
  ASSERT_TRUE(ambos32.ok() && ambos64.ok());
  ambos32.Texto("instancia", "de32");
  ambos64.Texto("banco", "de64");

  EXPECT_EQ(LeRegistro(soNo32, "instancia"), "ERP32");
  EXPECT_EQ(LeRegistro(nosDois, "banco"), "de64");
  EXPECT_EQ(LeRegistro(nosDois, "instancia"), "");  // the 64-bit key opened: not looked for
}

TEST_F(RegistroWindows, ARegistryFileInTheApplicationFolderTakesItsPlace) {
  const std::string caminho = "Software\\" + Unico() + "\\QN\\Velmora01";
  ChaveTeste chave(HKEY_CURRENT_USER, caminho);
  ASSERT_TRUE(chave.ok());
  chave.Texto("instancia", "do-registro");
  chave.Texto("banco", "so-no-registro");
  EXPECT_EQ(LeRegistro(caminho, "instancia", RegistryRoot::CurrentUser), "do-registro");

  std::ofstream(pasta_ / "registry.ini", std::ios::binary)
      << "[" << caminho << "]\ninstancia=do-arquivo\n";
  EXPECT_EQ(LeRegistro(caminho, "instancia", RegistryRoot::CurrentUser), "do-arquivo");
  // The file replaces the registry whole: what it lacks is not looked for there.
  EXPECT_EQ(LeRegistro(caminho, "banco", RegistryRoot::CurrentUser), "");
  EXPECT_EQ(LeRegistro("Software\\Outra", "x", RegistryRoot::CurrentUser), std::nullopt);
  EXPECT_EQ(RegistryFilePath(), ApplicationFolder() + "registry.ini");
}

}  // namespace
