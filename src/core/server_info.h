#pragma once
// The process-wide record that identifies the installation and carries the switches every
// module reads. Written at start-up before the HTTP server and timers run; afterwards only the
// switches change, each an atomic single value that other threads may see late but never torn.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "util/datetime.h"

namespace velmora::database {
class TConexaoPadrao;
}  // namespace velmora::database

namespace velmora::central {
class TRestPadrao;
}  // namespace velmora::central

namespace velmora::app {
class TServerProdutos;
}  // namespace velmora::app

namespace velmora::core {
struct TServerInfo {
  std::string CNPJ;
  std::string Appname;
  std::string SiglaApp;
  std::atomic<bool> LogExtenso{false};
  std::atomic<bool> Weblog{false};
  central::TRestPadrao* REST = nullptr;
  database::TConexaoPadrao* Conexao = nullptr;
  app::TServerProdutos* Servidor = nullptr;
  int32_t VerApp = 0;
  std::string AgentUser;
  std::atomic<int32_t> MaxMemory{500};
  std::string Banco;
  std::string Instancia;
  std::string RazaoSocial;
  std::string NomeFantasia;
  std::atomic<int32_t> LogThreshold{0};
  std::atomic<bool> LogDisp{false};
  std::atomic<bool> ConexaoIP{false};
  std::atomic<bool> CabecCodBco{true};
  std::atomic<bool> CabecNREG{false};
  std::atomic<bool> MovimentaEstoque{true};
};

struct TWebSchedule {
  std::atomic<int32_t> Tempo{60};
  std::atomic<int32_t> LiveInterval{3600};
  std::atomic<util::TDateTime> LastVersionPost{0.0};
  std::atomic<bool> UsarWebMethods{false};
};

extern TServerInfo ServerInfo;
extern TWebSchedule WebSchedule;

// The service database login: the credentials of every connection that is not given its own.
// Set during start-up only; read by the connection layer. Never logged.
struct ServiceLogin {
  std::string user;
  std::string password;
};
ServiceLogin LoginAtual();
void DefineLogin(const std::string& user, const std::string& password);

}  // namespace velmora::core
