#pragma once
// TVMR01: the service object (service VMR01, "Velmora01"): the start-up sequence, stop, pause
// and continue, and the service timer tmService.
//
// Threads: ServiceStart/Stop/Pause/Continue run on the control thread; tmService ticks on the
// main loop's thread.
#include "app/service_monitor.h"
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
class TVMR01 {
 public:
  TVMR01(central::TDMRest& rest, database::TDMConexao& conexao, app::TServerProdutos& servidor,
         central::WebMethodDispatcher& despacho);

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
  central::TDMRest& rest_;
  database::TDMConexao& conexao_;
  app::TServerProdutos& servidor_;
  bool configurado_ = false;
};

}  // namespace velmora::service
