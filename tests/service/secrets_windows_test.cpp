// The secrets file on Windows: written beside and moved over the old one (a plain rename would
// refuse an existing file there), in folders with any name, and read back; the application
// folder given to SYSTEM and the Administrators alone.
#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "service/private_file.h"
#include "service/secrets.h"
#include "service/utf8_path.h"
#include "support/scoped_temp_folder.h"

using namespace velmora::util;
using namespace velmora::logging;
using namespace velmora::service;

namespace {

// The folder's DACL in SDDL, and whether it is protected from inheritance.
std::wstring Dacl(const std::filesystem::path& pasta, bool& protegida) {
  PSECURITY_DESCRIPTOR sd = nullptr;
  PACL dacl = nullptr;
  if (::GetNamedSecurityInfoW(pasta.wstring().c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION,
                              nullptr, nullptr, &dacl, nullptr, &sd) != ERROR_SUCCESS) {
    ADD_FAILURE() << "GetNamedSecurityInfoW";
    return L"";
  }
  SECURITY_DESCRIPTOR_CONTROL controle = 0;
  DWORD revisao = 0;
  ::GetSecurityDescriptorControl(sd, &controle, &revisao);
  protegida = (controle & SE_DACL_PROTECTED) != 0;
  LPWSTR texto = nullptr;
  std::wstring sddl;
  if (::ConvertSecurityDescriptorToStringSecurityDescriptorW(
          sd, SDDL_REVISION_1, DACL_SECURITY_INFORMATION, &texto, nullptr)) {
    sddl = texto;
    ::LocalFree(texto);
  }
  ::LocalFree(sd);
  return sddl;
}

bool SobWine() {
  const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

TEST(PrivateFolderWindows, FolderNotMadeYetIsLeftToWhoeverMakesIt) {
  ScopedTempFolder pasta;
  const std::filesystem::path dir = CaminhoUtf8(pasta.str() + "ainda-nao");
  EXPECT_NO_THROW(RestringePastaPrivada(dir));
  EXPECT_FALSE(std::filesystem::exists(dir));
}

TEST(PrivateFolderWindows, RestrictedToSystemAndAdministratorsOnceAndLeftAfterwards) {
  // Wine answers every file's ACL with its default one and keeps none that is set.
  if (SobWine()) GTEST_SKIP() << "Wine keeps no file permissions";
  ScopedTempFolder pasta;
  const std::filesystem::path dir = CaminhoUtf8(pasta.str() + "Velmora01");
  std::filesystem::create_directories(dir);
  bool protegida = true;
  Dacl(dir, protegida);
  ASSERT_FALSE(protegida) << "a new folder inherits its parent's entries";

  RestringePastaPrivada(dir);
  const std::wstring restrita = Dacl(dir, protegida);
  EXPECT_TRUE(protegida);
  EXPECT_EQ(restrita, L"D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)");

  // An administrator's own protected ACL (here: one more entry, for the users) stays.
  PSECURITY_DESCRIPTOR propria = nullptr;
  ASSERT_TRUE(::ConvertStringSecurityDescriptorToSecurityDescriptorW(
      L"D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;FR;;;BU)", SDDL_REVISION_1, &propria, nullptr));
  BOOL presente = FALSE;
  BOOL padrao = FALSE;
  PACL dacl = nullptr;
  ::GetSecurityDescriptorDacl(propria, &presente, &dacl, &padrao);
  ASSERT_EQ(::SetNamedSecurityInfoW(const_cast<LPWSTR>(dir.wstring().c_str()), SE_FILE_OBJECT,
                                    DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                                    nullptr, nullptr, dacl, nullptr),
            static_cast<DWORD>(ERROR_SUCCESS));
  ::LocalFree(propria);
  RestringePastaPrivada(dir);
  EXPECT_EQ(Dacl(dir, protegida), L"D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;FR;;;BU)");
}

std::string Le(const std::string& caminho) {
  std::ifstream in(CaminhoUtf8(caminho), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(PrivateFileWindows, WritesAndReplacesInAnAccentedFolder) {
  ScopedTempFolder pasta;
  const std::string dir = pasta.str() + "Aplicação São João/";
  std::filesystem::create_directories(CaminhoUtf8(dir));
  const std::string caminho = dir + "velmora01.secrets";

  EXPECT_FALSE(ExisteArquivoPrivado(CaminhoUtf8(caminho)));
  GravaArquivoPrivado(CaminhoUtf8(caminho), "primeiro\n");
  EXPECT_TRUE(ExisteArquivoPrivado(CaminhoUtf8(caminho)));
  EXPECT_EQ(Le(caminho), "primeiro\n");
  GravaArquivoPrivado(CaminhoUtf8(caminho), "segundo\n");
  EXPECT_EQ(Le(caminho), "segundo\n");
  EXPECT_FALSE(std::filesystem::exists(CaminhoUtf8(caminho + ".tmp")));
}

TEST(SecretsWindows, ReplacedFileReadsBack) {
  ScopedTempFolder pasta;
  const std::string caminho = pasta.str() + "velmora01.secrets";
  GravaSegredos(caminho, {"cifrada-1", "chave-1", "reserva-1"});
  GravaSegredos(caminho, {"cifrada-2", "chave-2", ""});
  const SegredosServico lidos = LeSegredos(caminho);
  EXPECT_EQ(lidos.senhaCifrada, "cifrada-2");
  EXPECT_EQ(lidos.chave, "chave-2");
  EXPECT_EQ(lidos.senhaReserva, "");
}

}  // namespace
