#include "service/secrets.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <random>
#include <stdexcept>

#include "core/app_folder.h"
#include "logging/log.h"
#include "util/cipher.h"

namespace {

constexpr const char* kSecao = "SECRETS";

void DoAmbiente(const char* nome, std::string& valor) {
  if (const char* v = std::getenv(nome); v && *v) valor = v;
}

}  // namespace

std::string SegredosServico::SenhaPrimaria() const { return Decifra(senhaCifrada, chave); }

std::string CaminhoSegredos() { return ApplicationFolder() + kArquivoSegredos; }

SegredosServico LeSegredos(const std::string& path) {
  SegredosServico s;
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) {
    if ((st.st_mode & (S_IRWXG | S_IRWXO)) != 0)
      throw std::runtime_error("Arquivo de segredos " + path +
                               " acessível a outros usuários; restrinja com chmod 600.");
    if (::access(path.c_str(), R_OK) != 0)
      throw std::runtime_error("Arquivo de segredos " + path + " não pode ser lido.");
    s.senhaCifrada = LeIni(path, kSecao, "LOGIN_PASSWORD_ENC", "");
    s.chave = LeIni(path, kSecao, "LOGIN_KEY", "");
    s.senhaReserva = LeIni(path, kSecao, "FALLBACK_PASSWORD", "");
  }
  DoAmbiente("VELMORA_LOGIN_PASSWORD_ENC", s.senhaCifrada);
  DoAmbiente("VELMORA_LOGIN_KEY", s.chave);
  DoAmbiente("VELMORA_FALLBACK_PASSWORD", s.senhaReserva);
  return s;
}

void GravaSegredos(const std::string& path, const SegredosServico& segredos) {
  const std::string texto = "[SECRETS]\nLOGIN_PASSWORD_ENC=" + segredos.senhaCifrada +
                            "\nLOGIN_KEY=" + segredos.chave +
                            "\nFALLBACK_PASSWORD=" + segredos.senhaReserva + "\n";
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

std::string TextoAleatorio(size_t tamanho) {
  static constexpr char kAlfabeto[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::random_device rd;
  std::uniform_int_distribution<size_t> d(0, sizeof(kAlfabeto) - 2);
  std::string out;
  for (size_t i = 0; i < tamanho; ++i) out += kAlfabeto[d(rd)];
  return out;
}
