#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "service/private_file.h"

namespace velmora::service {

bool ExisteArquivoPrivado(const std::filesystem::path& caminho) {
  struct stat st {};
  if (::stat(caminho.c_str(), &st) != 0) return false;
  if ((st.st_mode & (S_IRWXG | S_IRWXO)) != 0)
    throw std::runtime_error("Arquivo de segredos " + caminho.string() +
                             " acessível a outros usuários; restrinja com chmod 600.");
  if (::access(caminho.c_str(), R_OK) != 0)
    throw std::runtime_error("Arquivo de segredos " + caminho.string() + " não pode ser lido.");
  return true;
}

void GravaArquivoPrivado(const std::filesystem::path& caminho, const std::string& texto) {
  const std::string path = caminho.string();
  const std::string temp = path + ".tmp";
  ::unlink(temp.c_str());
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) throw std::runtime_error("Erro ao gravar " + path + ": " + std::strerror(errno));
  const bool ok = ::fchmod(fd, 0600) == 0 &&
                  ::write(fd, texto.data(), texto.size()) == static_cast<ssize_t>(texto.size());
  ::close(fd);
  if (!ok || ::rename(temp.c_str(), path.c_str()) != 0) {
    ::unlink(temp.c_str());
    throw std::runtime_error("Erro ao gravar " + path + ".");
  }
}

void RestringeAoDono(const std::filesystem::path& caminho) { ::chmod(caminho.c_str(), 0600); }

void RestringePastaPrivada(const std::filesystem::path&) {}

}  // namespace velmora::service
