#pragma once
// The service process: creates the modules, runs the start-up on a control thread that then
// carries out the controls of the platform's control source, and runs the main loop (MainLoop):
// the one-second timers tmServer and tmService, each ticking one second after its last tick
// ended, one after the other, never overlapping. The exit code is 0
// after a stop, 1 when the start failed ("Erro ao iniciar serviço: ..." on stderr and in the
// log).
//
// Control sources (service_runner_posix.cpp, service_runner_windows.cpp):
//   foreground, POSIX     SIGTERM/SIGINT stop, SIGUSR1 pauses, SIGUSR2 continues
//   foreground, Windows   Ctrl+C, Ctrl+Break, closing the console, logoff and shutdown stop
//   Windows service       the service control manager's stop, shutdown, pause and continue
#include <functional>

namespace velmora::service {
// Runs in the foreground until stopped. `aoIniciar` runs on the control thread once the
// start-up succeeded.
int ExecutaServico(const std::function<void()>& aoIniciar = {});

#ifdef _WIN32
// Runs as the Windows service VMR01 (the command line `install` registers); throws
// std::runtime_error when the process was not started by the service control manager.
int ExecutaServicoWindows();
inline constexpr const wchar_t* kNomeServicoWindows = L"VMR01";
#endif

// The lifecycle steps a control source drives, all on the control thread.
class CicloServico {
 public:
  // ServiceStart; false when it failed (the reason went to stderr and the log): the control
  // source then returns and the process ends with exit code 1.
  virtual bool Inicia() = 0;
  virtual void Para() = 0;  // ServiceStop; the control source returns after it
  virtual void Pausa() = 0;
  virtual void Continua() = 0;

 protected:
  ~CicloServico() = default;
};

// What every control source shares: creates the modules, runs `controle` on the control
// thread and the main loop on the calling thread until `controle` returns, then shuts the
// modules down. Returns the exit code.
int ExecutaServicoCom(const std::function<void(CicloServico&)>& controle);

}  // namespace velmora::service
