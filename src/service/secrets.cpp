#include "service/secrets.h"

#include <cstdlib>
#include <random>

#include "core/app_folder.h"
#include "logging/log.h"
#include "service/private_file.h"
#include "service/utf8_path.h"
#include "util/cipher.h"

namespace velmora::service {

using namespace velmora::util;
using namespace velmora::core;
using namespace velmora::logging;
using namespace velmora::database;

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
  if (ExisteArquivoPrivado(CaminhoUtf8(path))) {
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
  GravaArquivoPrivado(CaminhoUtf8(path), texto);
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

}  // namespace velmora::service
