#pragma once
// Installing the service under systemd (POSIX only): a unit that runs
// `<executable> run --home <home>` in the foreground; systemd's stop sends SIGTERM;
// `systemctl kill -s SIGUSR1|SIGUSR2` pauses and continues. The unit folder is a parameter so
// tests never touch the system's.
#include <string>

namespace velmora::service {
inline constexpr const char* kNomeUnidade = "VMR01.service";
inline constexpr const char* kPastaUnidadesPadrao = "/etc/systemd/system";

struct UnidadeSystemd {
  std::string executavel;  // absolute path
  std::string home;        // application folder (absolute)
  std::string usuario;     // service user; empty: systemd's default (root)
};

std::string TextoUnidade(const UnidadeSystemd& unidade);
// Writes <pasta>/VMR01.service and returns its path; throws std::runtime_error.
std::string InstalaUnidade(const UnidadeSystemd& unidade, const std::string& pasta);
// Removes it; false when there was none.
bool RemoveUnidade(const std::string& pasta);

}  // namespace velmora::service
