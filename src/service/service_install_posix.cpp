/*
 * Carries out install and uninstall on POSIX by writing or removing a systemd unit file, then
 * prints the systemctl commands, which are left for the operator to run.
 */
#include <filesystem>
#include <iostream>
#include <stdexcept>

#include "service/service_install.h"
#include "service/systemd_unit.h"

namespace velmora::service {

int InstalaServico(const LinhaComando& l, const std::string& home) {
  // A package builds its unit with the path the executable will have once installed.
  const std::string exe =
      l.executavel.empty() ? std::filesystem::canonical("/proc/self/exe").string() : l.executavel;
  // This matters for a path given on the command line, since canonical already returns an absolute
  // one. An empty path is tested first because front() needs a character.
  if (exe.empty() || exe.front() != '/')
    throw std::runtime_error("--executable deve ser um caminho absoluto.");
  const std::string caminho = InstalaUnidade({exe, home, l.usuario}, l.pastaUnidades);
  std::cout << "Unidade gravada: " << caminho << "\n"
            << "Ative com: systemctl daemon-reload && systemctl enable --now VMR01\n";
  return 0;
}

int RemoveServico(const LinhaComando& l) {
  std::cout << (RemoveUnidade(l.pastaUnidades) ? "Unidade removida.\n"
                                               : "Nenhuma unidade instalada.\n")
            << "Atualize com: systemctl daemon-reload\n";
  return 0;
}

}  // namespace velmora::service
