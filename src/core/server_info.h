#pragma once
// The installation's identity, its run-time switches and the web-method schedule: the types
// only. Nothing here is process-wide; each record has one owner that hands it by reference to
// what reads it:
// - TServerIdentity: built by the service object during start-up (before the HTTP server and
//   the timers run) and read-only afterwards.
// - TServerSwitches: owned by the server container; changed at run time from the central
//   service's configuration and by server commands. Each is an atomic single value that other
//   threads may see late but never torn.
// - TWebSchedule: owned by the service timer; LIVE and CONFIGWEB reach it through the
//   web-method context, the configuration through the container.
#include <atomic>
#include <cstdint>
#include <string>

#include "util/datetime.h"

namespace velmora::core {

struct TServerIdentity {
  std::string CNPJ;
  std::string Appname;
  std::string SiglaApp;
  int32_t VerApp = 0;
  std::string AgentUser;
  std::string Banco;
  std::string Instancia;
  std::string RazaoSocial;
  std::string NomeFantasia;
};

struct TServerSwitches {
  std::atomic<bool> LogExtenso{false};
  std::atomic<bool> Weblog{false};
  std::atomic<int32_t> LogThreshold{0};
  std::atomic<bool> LogDisp{false};
  std::atomic<bool> ConexaoIP{false};
  std::atomic<bool> CabecCodBco{true};
  std::atomic<bool> CabecNREG{false};
  std::atomic<bool> MovimentaEstoque{true};
  std::atomic<int32_t> MaxMemory{500};
};

struct TWebSchedule {
  std::atomic<int32_t> Tempo{60};
  std::atomic<int32_t> LiveInterval{3600};
  std::atomic<util::TDateTime> LastVersionPost{0.0};
  std::atomic<bool> UsarWebMethods{false};
};

// The service database login: the credentials of every connection that is not given its own.
// Decided during start-up by the service object and held by the connection module. Never logged.
struct ServiceLogin {
  std::string user;
  std::string password;
};

}  // namespace velmora::core
