// The Windows control sources: the console's events for a run in the foreground, the service
// control manager for a run as the service VMR01.
#include <windows.h>

#include <condition_variable>
#include <mutex>

#include "service/service_runner.h"
#include "service/scm_windows.h"

namespace velmora::service {

using namespace velmora::util;

namespace {

// Between the console's control handler (a thread the system starts for each event) and the
// control thread. Never destroyed: an event may arrive while the process is ending.
struct EventosConsole {
  std::mutex mutex;
  std::condition_variable cv;
  bool pararPedido = false;
  bool terminado = false;  // the shutdown after the main loop has finished
};

EventosConsole& Eventos() {
  static EventosConsole* e = new EventosConsole;
  return *e;
}

BOOL WINAPI AoEventoConsole(DWORD evento) {
  EventosConsole& e = Eventos();
  switch (evento) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT: {
      {
        std::lock_guard lock(e.mutex);
        e.pararPedido = true;
      }
      e.cv.notify_all();
      return TRUE;
    }
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT: {
      // The system ends the process as soon as this returns, so the stop has to finish first;
      // the system's own limit (about 5 s for a close, more at shutdown) bounds the wait. A
      // program that loads user32 gets no logoff or shutdown event here.
      std::unique_lock lock(e.mutex);
      e.pararPedido = true;
      e.cv.notify_all();
      e.cv.wait(lock, [&] { return e.terminado; });
      return TRUE;
    }
    default:
      return FALSE;
  }
}

}  // namespace

int ExecutaServico(const std::function<void()>& aoIniciar) {
  EventosConsole& e = Eventos();
  ::SetConsoleCtrlHandler(AoEventoConsole, TRUE);
  const int codigo = ExecutaServicoCom([&](CicloServico& ciclo) {
    if (!ciclo.Inicia()) return;
    if (aoIniciar) aoIniciar();
    std::unique_lock lock(e.mutex);
    e.cv.wait(lock, [&] { return e.pararPedido; });
    lock.unlock();
    ciclo.Para();
  });
  {
    std::lock_guard lock(e.mutex);
    e.terminado = true;
  }
  e.cv.notify_all();
  return codigo;
}

int ExecutaServicoWindows() {
  return ExecutaComoServico(kNomeServicoWindows, [](ControleScm& scm) {
    return ExecutaServicoCom([&](CicloServico& ciclo) {
      scm.Conduz({[&] { return ciclo.Inicia(); }, [&] { ciclo.Para(); }, [&] { ciclo.Pausa(); },
                  [&] { ciclo.Continua(); }});
    });
  });
}

}  // namespace velmora::service
