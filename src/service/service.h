#pragma once
// TVMR01: the service object (service VMR01, "Velmora01"): the start-up sequence, stop, pause
// and continue, and the service timer tmService.
//
// Threads: ServiceStart/Stop/Pause/Continue run on the control thread; tmService ticks on the
// main loop's thread.
#include "app/service_monitor.h"
#include "core/server_info.h"
#include "service/service_timer.h"

namespace velmora::database {
class TDMConexao;
}  // namespace velmora::database

namespace velmora::central {
class TDMRest;
}  // namespace velmora::central

namespace velmora::app {
class TServerProdutos;
}  // namespace velmora::app

namespace velmora::service {
// The composition root's service object: it fills the installation's identity and the service
// login (both its caller's, handed by reference to the central-service and connection modules
// when they were built), installs the container's switches in the logger and hands the timer's
// schedule to the container, for its lifetime.
class TVMR01 {
 public:
  TVMR01(core::TServerIdentity& identidade, core::ServiceLogin& login, central::TDMRest& rest,
         database::TDMConexao& conexao, app::TServerProdutos& servidor,
         central::WebMethodDispatcher& despacho);
  ~TVMR01();
  TVMR01(const TVMR01&) = delete;
  TVMR01& operator=(const TVMR01&) = delete;

  // The whole start-up (the monitoring listener first, so it answers "not configured" while the
  // rest runs); throws std::runtime_error("Erro ao iniciar serviço: ...") (also logged)
  // and then leaves tmService disabled.
  void ServiceStart();
  // Aborts the central-service calls in progress and refuses later ones (TRestPadrao::StopCalls),
  // stops the HTTP server (requests in progress finish, bounded) and logs the stop.
  void ServiceStop();
  // Stops the HTTP server; the timers and central-service calls go on.
  void ServicePause();
  // Starts the HTTP server again with the configuration in use (when it was configured).
  void ServiceContinue();

  TServiceTimer tmService;
  // Health, readiness and metrics; runs from ServiceStart to the object's end, across pauses
  // and stops of the HTTP server.
  app::ServiceMonitor Monitor;

 private:
  core::TServerIdentity& identidade_;
  core::ServiceLogin& login_;
  central::TDMRest& rest_;
  database::TDMConexao& conexao_;
  app::TServerProdutos& servidor_;
  bool configurado_ = false;
};

}  // namespace velmora::service
