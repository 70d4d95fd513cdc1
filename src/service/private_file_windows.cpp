#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

#include <fstream>
#include <stdexcept>

#include "service/private_file.h"
#include "service/utf8_path.h"

namespace velmora::service {

bool ExisteArquivoPrivado(const std::filesystem::path& caminho) {
  std::error_code ec;
  if (!std::filesystem::exists(caminho, ec)) return false;
  if (!std::ifstream(caminho, std::ios::binary))
    throw std::runtime_error("Arquivo de segredos " + TextoCaminho(caminho) +
                             " não pode ser lido.");
  return true;
}

void GravaArquivoPrivado(const std::filesystem::path& caminho, const std::string& texto) {
  std::filesystem::path temp = caminho;
  temp += ".tmp";
  std::error_code ec;
  std::filesystem::remove(temp, ec);
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out << texto;
    out.close();
    if (!out) {
      std::filesystem::remove(temp, ec);
      throw std::runtime_error("Erro ao gravar " + TextoCaminho(caminho) + ".");
    }
  }
  // MoveFileEx with MOVEFILE_REPLACE_EXISTING: the old file is replaced, not refused.
  std::filesystem::rename(temp, caminho, ec);
  if (ec) {
    std::filesystem::remove(temp, ec);
    throw std::runtime_error("Erro ao gravar " + TextoCaminho(caminho) + ".");
  }
}

void RestringeAoDono(const std::filesystem::path&) {}

void RestringePastaPrivada(const std::filesystem::path& pasta) {
  std::error_code ec;
  if (!std::filesystem::is_directory(pasta, ec)) return;  // made later, by whoever writes there
  const std::wstring nome = pasta.wstring();
  const auto falha = [&](DWORD erro) {
    throw std::runtime_error("A pasta " + TextoCaminho(pasta) +
                             " não pôde ser restrita a SYSTEM e Administradores (erro " +
                             std::to_string(erro) + ").");
  };
  PSECURITY_DESCRIPTOR atual = nullptr;
  PACL dacl = nullptr;
  DWORD erro = ::GetNamedSecurityInfoW(nome.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION,
                                       nullptr, nullptr, &dacl, nullptr, &atual);
  if (erro != ERROR_SUCCESS) falha(erro);
  SECURITY_DESCRIPTOR_CONTROL controle = 0;
  DWORD revisao = 0;
  const bool protegida = ::GetSecurityDescriptorControl(atual, &controle, &revisao) != 0 &&
                         (controle & SE_DACL_PROTECTED) != 0;
  ::LocalFree(atual);
  if (protegida) return;
  // Full control (FA) for SYSTEM (SY) and the Administrators (BA), on the folder and inherited
  // by its files and folders (OICI); P: nothing inherited from the parent.
  PSECURITY_DESCRIPTOR restrita = nullptr;
  if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(
          L"D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)", SDDL_REVISION_1, &restrita, nullptr)) {
    falha(::GetLastError());
  }
  BOOL presente = FALSE;
  BOOL padrao = FALSE;
  PACL nova = nullptr;
  ::GetSecurityDescriptorDacl(restrita, &presente, &nova, &padrao);
  // Windows applies the folder's inheritable entries to what is already in it.
  erro = ::SetNamedSecurityInfoW(const_cast<LPWSTR>(nome.c_str()), SE_FILE_OBJECT,
                                 DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                                 nullptr, nullptr, nova, nullptr);
  ::LocalFree(restrita);
  if (erro != ERROR_SUCCESS) falha(erro);
}

}  // namespace velmora::service
