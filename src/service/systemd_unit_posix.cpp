#include "service/systemd_unit.h"

#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace velmora::service {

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

// One entry of a space-separated path list (ReadWritePaths=): quoted when it holds a separator.
std::string EntradaLista(const std::string& texto) {
  if (texto.find_first_of(" \t\"'\\") == std::string::npos) return Caminho(texto);
  return Argumento(texto);
}

bool Abaixo(const std::string& caminho, const char* pasta) {
  const std::string p = std::string(pasta) + "/";
  return caminho.rfind(p, 0) == 0 || caminho + "/" == p;
}

// ProtectHome=yes hides /home, /root and /run/user; ReadWritePaths= cannot reopen a hidden
// folder, so an installation that lives there (or runs an executable from there) gets them
// read-only instead, with its own folder writable.
const char* ProtecaoHome(const UnidadeSystemd& u) {
  for (const std::string* c : {&u.executavel, &u.home})
    for (const char* pasta : {"/home", "/root", "/run/user"})
      if (Abaixo(*c, pasta)) return "read-only";
  return "yes";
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
      "Documentation=man:velmora01(1)\n"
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
       "# The service writes only below its application folder, speaks IP plus local and\n"
       "# netlink sockets (the name service, the resolver's address check), reads only its\n"
       "# own process in /proc, and needs no device, kernel setting or privilege change. The\n"
       "# one capability left in the bounding set lets a drop-in grant a port below 1024\n"
       "# (AmbientCapabilities=CAP_NET_BIND_SERVICE).\n"
       "NoNewPrivileges=yes\n"
       "ProtectSystem=strict\n"
       "ProtectHome=" +
       std::string(ProtecaoHome(u)) +
       "\n"
       "ReadWritePaths=" +
       EntradaLista(u.home) +
       "\n"
       "PrivateTmp=yes\n"
       "PrivateDevices=yes\n"
       "ProtectProc=invisible\n"
       "ProcSubset=pid\n"
       "CapabilityBoundingSet=CAP_NET_BIND_SERVICE\n"
       "ProtectKernelTunables=yes\n"
       "ProtectKernelModules=yes\n"
       "ProtectKernelLogs=yes\n"
       "ProtectControlGroups=yes\n"
       "ProtectClock=yes\n"
       "ProtectHostname=yes\n"
       "RestrictSUIDSGID=yes\n"
       "RestrictRealtime=yes\n"
       "RestrictNamespaces=yes\n"
       "RestrictAddressFamilies=AF_INET AF_INET6 AF_UNIX AF_NETLINK\n"
       "LockPersonality=yes\n"
       "MemoryDenyWriteExecute=yes\n"
       "SystemCallArchitectures=native\n"
       "SystemCallFilter=@system-service\n"
       "SystemCallErrorNumber=EPERM\n"
       "RemoveIPC=yes\n"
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

}  // namespace velmora::service
