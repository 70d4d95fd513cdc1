#include "service/systemd_unit.h"

#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace {

// systemd's quoting of one ExecStart argument: double quotes, backslash and quote escaped,
// "%" doubled (a specifier otherwise).
std::string Argumento(const std::string& texto) {
  std::string out = "\"";
  for (char c : texto) {
    if (c == '"' || c == '\\') out += '\\';
    if (c == '%') out += '%';
    out += c;
  }
  return out + "\"";
}

// A path setting (not a command line): no quotes, "%" doubled.
std::string Caminho(const std::string& texto) {
  std::string out;
  for (char c : texto) {
    if (c == '%') out += '%';
    out += c;
  }
  return out;
}

void ExigeLinhaUnica(const std::string& texto, const char* nome) {
  if (texto.find_first_of("\r\n") != std::string::npos)
    throw std::runtime_error(std::string(nome) + " inválido: contém quebra de linha.");
}

}  // namespace

std::string TextoUnidade(const UnidadeSystemd& u) {
  ExigeLinhaUnica(u.executavel, "Executável");
  ExigeLinhaUnica(u.home, "Pasta");
  ExigeLinhaUnica(u.usuario, "Usuário");
  std::string t =
      "[Unit]\n"
      "Description=Velmora01 (VMR01)\n"
      "After=network-online.target\n"
      "Wants=network-online.target\n"
      "\n"
      "[Service]\n"
      "Type=simple\n"
      "ExecStart=" +
      Argumento(u.executavel) + " run --home " + Argumento(u.home) +
      "\n"
      "WorkingDirectory=" +
      Caminho(u.home) + "\n";
  if (!u.usuario.empty()) t += "User=" + u.usuario + "\n";
  t += "KillSignal=SIGTERM\n"
       "TimeoutStopSec=30\n"
       "Restart=on-failure\n"
       "RestartSec=10\n"
       "UMask=0077\n"
       "\n"
       "[Install]\n"
       "WantedBy=multi-user.target\n";
  return t;
}

std::string InstalaUnidade(const UnidadeSystemd& unidade, const std::string& pasta) {
  const std::string texto = TextoUnidade(unidade);
  const std::filesystem::path p = std::filesystem::path(pasta) / kNomeUnidade;
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << texto;
  out.close();
  if (!out) throw std::runtime_error("Erro ao gravar " + p.string() + ".");
  return p.string();
}

bool RemoveUnidade(const std::string& pasta) {
  std::error_code ec;
  return std::filesystem::remove(std::filesystem::path(pasta) / kNomeUnidade, ec);
}
