#pragma once
// tmService: the service's one-second timer. Every `WebSchedule.Tempo` ticks a cycle reports the
// version to the central service (at most once per `LiveInterval` seconds) and, while
// `UsarWebMethods` is on, runs the web-method dispatcher; every tick checks the process's own
// resident memory against the switches' `MaxMemory`. The timer owns the schedule (the
// configuration and the LIVE and CONFIGWEB web methods reach it through the container and the
// web-method context); the switches are the server container's.
//
// Threads: ticks run on the main loop's thread only, one at a time (the main loop never
// overlaps them, and the timer is disabled while a tick runs). Enabled may be read anywhere.
#include <atomic>
#include <cstdint>
#include <functional>

#include "central/web_methods.h"
#include "core/server_info.h"

namespace velmora::central {
class TRestPadrao;
}  // namespace velmora::central

namespace velmora::service {
// A dispatcher that fetches and runs nothing (tests that start the service without the central
// service's commands).
class DespachoWebMethodsVazio final : public central::WebMethodDispatcher {
 public:
  void ProcessaWebMethods() override {}
};

class TServiceTimer {
 public:
  TServiceTimer(central::TRestPadrao& rest, central::WebMethodDispatcher& dispatcher,
                const core::TServerSwitches& chaves);

  // One tick (the main loop calls it while Enabled, one second after the last tick ended).
  void tmServiceTimer();

  std::atomic<bool> Enabled{false};
  std::atomic<int32_t> CONTADOR_WEBMETHODS{0};
  core::TWebSchedule WebSchedule;

  // The memory guard's measurement (MB, fraction cut off) and trim; replaceable in tests.
  std::function<uint32_t()> MedeMemoria;
  std::function<void()> LiberaMemoria;

 private:
  void Ciclo();
  void GuardaMemoria();

  central::TRestPadrao& rest_;
  central::WebMethodDispatcher& dispatcher_;
  const core::TServerSwitches& chaves_;
};

}  // namespace velmora::service
