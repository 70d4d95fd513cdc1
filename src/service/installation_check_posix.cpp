/*
 * Finds, through POSIX calls and /proc, whether a file belongs to another user and which process
 * listens on a TCP port. The port takes two steps: its socket inode is read from the kernel's TCP
 * tables, then the open descriptors of the processes are searched for a link to that inode.
 * Descriptor folders that cannot be opened are passed over, so an empty description can also mean
 * that the listener is not visible to this user.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <pwd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include "service/installation_check.h"

namespace velmora::service {

namespace fs = std::filesystem;

namespace {

std::string NomeUsuario(uid_t uid) {
  if (const passwd* p = ::getpwuid(uid)) return p->pw_name;
  return std::to_string(uid);
}

// The socket inode of a listening TCP socket on `porta` in /proc/net/tcp or tcp6; "" when none.
std::string InodeEscuta(int porta) {
  for (const char* arquivo : {"/proc/net/tcp", "/proc/net/tcp6"}) {
    std::ifstream in(arquivo);
    std::string linha;
    std::getline(in, linha);  // the heading
    while (std::getline(in, linha)) {
      std::istringstream campos(linha);
      std::string sl, local, remoto, estado, filas, tempo, tentativas, uid, timeout, inode;
      campos >> sl >> local >> remoto >> estado >> filas >> tempo >> tentativas >> uid >> timeout >>
          inode;
      const size_t dois = local.rfind(':');
      if (dois == std::string::npos || estado != "0A") continue;  // 0A: LISTEN
      // The port is the hexadecimal part after the last colon: 0100007F:1F90 gives 0x1F90, which
      // is 8080.
      if (std::stoi(local.substr(dois + 1), nullptr, 16) == porta) return inode;
    }
  }
  return {};
}

std::string Ligacao(const fs::path& p) {
  std::error_code ec;
  const fs::path alvo = fs::read_symlink(p, ec);
  return ec ? std::string() : alvo.string();
}

}  // namespace

std::string DonoDiferente(const std::string& caminho) {
  struct stat st {};
  // A file that stat cannot reach gives the same empty answer as one with the right owner.
  if (::stat(caminho.c_str(), &st) != 0 || st.st_uid == ::geteuid()) return {};
  return "pertence a " + NomeUsuario(st.st_uid) + ", não a " + NomeUsuario(::geteuid()) +
         " (o usuário desta verificação)";
}

DonoPorta DonoPortaTcp(int porta) {
  DonoPorta dono;
  const std::string inode = InodeEscuta(porta);
  if (inode.empty() || inode == "0") return dono;
  const std::string socket = "socket:[" + inode + "]";
  const std::string esteExecutavel = Ligacao("/proc/self/exe");
  std::error_code ec;
  for (const auto& processo : fs::directory_iterator("/proc", ec)) {
    const std::string pid = processo.path().filename().string();
    if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
    std::error_code ecFd;
    for (const auto& fd : fs::directory_iterator(processo.path() / "fd", ecFd)) {
      if (Ligacao(fd.path()) != socket) continue;
      const std::string executavel = Ligacao(processo.path() / "exe");
      std::string nome;
      std::ifstream(processo.path() / "comm") >> nome;
      dono.descricao = "pid " + pid + " (" + (nome.empty() ? executavel : nome) + ")";
      // Two unreadable links would compare equal as empty strings, hence the first test; this
      // process is excluded because it runs the same executable by definition.
      dono.desteServico =
          !executavel.empty() && executavel == esteExecutavel && pid != std::to_string(::getpid());
      return dono;
    }
  }
  return dono;
}

}  // namespace velmora::service
