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

}  // namespace velmora::service
