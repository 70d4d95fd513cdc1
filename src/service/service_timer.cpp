/*
 * Does the work of one timer tick: it counts the tick, runs a cycle when the count reaches the
 * schedule's Tempo, then compares the process's memory with the limit. A cycle reports the version
 * if the last report is old enough, then runs the dispatcher if the schedule allows it. The two
 * halves have separate handlers, so a failing cycle does not skip the memory check.
 */
#include "service/service_timer.h"

#include <cmath>
#include <exception>
#include <string>

#include "central/rest_padrao.h"
#include "core/clock.h"
#include "core/server_info.h"
#include "logging/log.h"
#include "util/datetime.h"
#include "util/identity.h"
#include "util/process_info.h"

namespace velmora::service {

using namespace velmora::util;
using namespace velmora::core;
using namespace velmora::logging;
using namespace velmora::central;
using namespace velmora::database;

namespace {

// Whole seconds between two date-times, as a 64-bit signed count.
int64_t SegundosEntre(TDateTime a, TDateTime b) {
  // The small allowance keeps an exact number of seconds from reading one short after the
  // floating-point subtraction.
  return static_cast<int64_t>(std::fabs(a - b) * 86400.0 + 1e-6);
}

// A failure becomes an empty token, so the version report still goes out.
std::string TokenOuVazio() {
  try {
    return TokenDispositivo();
  } catch (const std::exception& e) {
    GravaLog(std::string("Erro ao obter token do dispositivo: ") + e.what(), true);
    return {};
  }
}

}  // namespace

TServiceTimer::TServiceTimer(TRestPadrao& rest, WebMethodDispatcher& dispatcher,
                             const TServerSwitches& chaves)
    : MedeMemoria([] { return MemoriaProcesso(kNomeProduto, "MB"); }),
      LiberaMemoria([] { util::LiberaMemoria(); }),
      rest_(rest),
      dispatcher_(dispatcher),
      chaves_(chaves) {}

void TServiceTimer::tmServiceTimer() {
  // exchange returns the earlier value, so a tick entered while the timer is disabled leaves it
  // disabled.
  const bool estava = Enabled.exchange(false);
  try {
    if (++CONTADOR_WEBMETHODS >= WebSchedule.Tempo.load()) Ciclo();
  } catch (const std::exception& e) {
    GravaLog(std::string("Erro no timer do serviço: ") + e.what());
  }
  try {
    GuardaMemoria();
  } catch (const std::exception& e) {
    GravaLog(std::string("Erro no timer do serviço: ") + e.what());
  }
  // Re-enabled whatever happened inside (unless something disabled it for good meanwhile).
  if (estava) Enabled = true;
}

void TServiceTimer::Ciclo() {
  // Reset before the work, so after a call that throws the next try waits a whole period instead
  // of coming at the next tick.
  CONTADOR_WEBMETHODS = 0;
  const TDateTime agora = Now();
  if (SegundosEntre(agora, WebSchedule.LastVersionPost.load()) > WebSchedule.LiveInterval.load()) {
    rest_.PostVersaoAppCliente(NomeComputador(), TokenOuVazio(), 0);
    // Reached only when the post did not throw; otherwise the next cycle tries again.
    WebSchedule.LastVersionPost = agora;
  }
  if (WebSchedule.UsarWebMethods.load()) dispatcher_.ProcessaWebMethods();
}

void TServiceTimer::GuardaMemoria() {
  const int32_t limite = chaves_.MaxMemory.load();
  const uint32_t mb = MedeMemoria ? MedeMemoria() : 0;
  // The sign is tested first because -1 cast to unsigned would be 4294967295, a limit never
  // exceeded. A negative limit thus trims at each tick; use equal to the limit does not.
  if (limite < 0 || static_cast<uint32_t>(limite) < mb) {
    GravaLog("Liberando memória...", true);
    if (LiberaMemoria) LiberaMemoria();
  }
}

}  // namespace velmora::service
