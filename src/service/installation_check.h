#pragma once
// `velmora01 check`: the installation checked the way the service will use it, one line per
// check. Each check goes through the service's own start-up code: the settings and registry
// readers, the secrets reader, the connection resolution of the connection module, the local
// configuration copy and the central-service client; nothing is created or changed (the
// service creates its tables at start, the check only looks for them).
//
// Run it as the service's user: the secrets file must belong to that user, and the ports and
// files look different to another one.
#include <functional>
#include <string>

namespace velmora::service {

struct LinhaVerificacao {
  bool ok = true;
  std::string item;     // what was checked ("velmora01.secrets", "banco principal", ...)
  std::string texto;    // ok: what was found; otherwise what is wrong (the driver's own message)
  std::string remedio;  // what to do about it (failures only)
};

struct OpcoesVerificacao {
  // Bound of each exchange with the central service (connect and answer).
  long tempoCentralMs = 5000;
};

// Runs every check in turn, handing each line to `saida` as it is known; returns the number of
// failed checks.
int VerificaInstalacao(const std::function<void(const LinhaVerificacao&)>& saida,
                       const OpcoesVerificacao& opcoes = {});

// "ok     item: texto" or "FALHA  item: texto -> remedio".
std::string TextoLinhaVerificacao(const LinhaVerificacao& linha);

// ---- platform parts (installation_check_posix.cpp, installation_check_windows.cpp) ----

// Why the file's owner is not the user running the check ("" when it is, or on Windows, where
// the application folder's permissions decide).
std::string DonoDiferente(const std::string& caminho);

// The process listening on TCP port `porta` of this machine, when it can be seen: "" when none
// is seen, otherwise "pid N (programa)". `desteServico` tells whether it runs this executable.
struct DonoPorta {
  std::string descricao;
  bool desteServico = false;
};
DonoPorta DonoPortaTcp(int porta);

}  // namespace velmora::service
