// The POSIX control source: signals, taken by the control thread's sigwait.
#include <pthread.h>
#include <signal.h>

#include "service/service_runner.h"

namespace velmora::service {

namespace {

sigset_t SinaisControle() {
  sigset_t s;
  sigemptyset(&s);
  for (int sig : {SIGTERM, SIGINT, SIGUSR1, SIGUSR2}) sigaddset(&s, sig);
  return s;
}

}  // namespace

int ExecutaServico(const std::function<void()>& aoIniciar) {
  // Blocked before any thread exists, so every thread inherits the mask and only the control
  // thread's sigwait receives them.
  const sigset_t sinais = SinaisControle();
  pthread_sigmask(SIG_BLOCK, &sinais, nullptr);
  ::signal(SIGPIPE, SIG_IGN);
  return ExecutaServicoCom([&](CicloServico& ciclo) {
    if (!ciclo.Inicia()) return;
    if (aoIniciar) aoIniciar();
    for (;;) {
      int sig = 0;
      if (sigwait(&sinais, &sig) != 0) continue;
      if (sig == SIGTERM || sig == SIGINT) {
        ciclo.Para();
        return;
      }
      if (sig == SIGUSR1) ciclo.Pausa();
      if (sig == SIGUSR2) ciclo.Continua();
    }
  });
}

}  // namespace velmora::service
