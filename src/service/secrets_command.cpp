#include "service/secrets_command.h"

#include <iostream>
#include <stdexcept>

#include "service/terminal.h"
#include "util/cipher.h"

namespace velmora::service {

using namespace velmora::util;

namespace {

constexpr size_t kTamanhoChave = 16;
// A random key rarely enciphers into a value the file cannot hold; a few more draws settle it.
constexpr int kTentativasChave = 64;

// The settings reader trims blanks around a value, drops one pair of enclosing quotes and ends
// it at the line break, so such a value would not read back as written.
bool CabeNoArquivo(const std::string& valor) {
  for (char c : valor)
    if (c == '\n' || c == '\r' || c == '\0') return false;
  if (valor.empty()) return true;
  auto branco = [](char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; };
  if (branco(valor.front()) || branco(valor.back())) return false;
  const bool aspas = valor.size() >= 2 && (valor.front() == '"' || valor.front() == '\'') &&
                     valor.back() == valor.front();
  return !aspas;
}

// One line of `in` without its line break (a Windows "\r\n" included); empty at the end.
std::string LeLinha(std::istream& in, bool terminal, const std::string& pergunta) {
  std::string linha;
  if (terminal) {
    std::cerr << pergunta << std::flush;
    EcoDesligado eco;
    std::getline(in, linha);
  } else {
    std::getline(in, linha);
  }
  if (!linha.empty() && linha.back() == '\r') linha.pop_back();
  return linha;
}

void RecusaSenhaVazia(const std::string& senha) {
  if (senha.empty())
    throw std::runtime_error("A senha do login " + std::string(kUsuarioPrimario) +
                             " não pode ser vazia.");
}

}  // namespace

SegredosServico NovosSegredos(const std::string& senhaPrimaria, const std::string& senhaReserva) {
  RecusaSenhaVazia(senhaPrimaria);
  if (!CabeNoArquivo(senhaPrimaria) || !CabeNoArquivo(senhaReserva))
    throw std::runtime_error(
        "Senha com espaço ou aspas nas pontas não pode ser gravada no arquivo de segredos.");
  SegredosServico s;
  s.senhaReserva = senhaReserva;
  for (int i = 0; i < kTentativasChave; ++i) {
    s.chave = TextoAleatorio(kTamanhoChave);
    s.senhaCifrada = Cifra(senhaPrimaria, s.chave);
    if (CabeNoArquivo(s.senhaCifrada) && s.SenhaPrimaria() == senhaPrimaria) return s;
  }
  throw std::runtime_error("A senha do login " + std::string(kUsuarioPrimario) +
                           " não pode ser cifrada (use letras, dígitos e sinais do teclado).");
}

void GravaSegredosDaEntrada(std::istream& in, bool terminal, const std::string& path) {
  const std::string primaria =
      LeLinha(in, terminal, "Senha do login " + std::string(kUsuarioPrimario) + ": ");
  RecusaSenhaVazia(primaria);  // before asking for the second one
  const std::string reserva =
      LeLinha(in, terminal,
              "Senha do login reserva " + std::string(kUsuarioReserva) + " (vazia: nenhuma): ");
  GravaSegredos(path, NovosSegredos(primaria, reserva));
}

}  // namespace velmora::service
