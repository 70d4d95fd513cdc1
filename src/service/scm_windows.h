#pragma once
// Running under the Windows service control manager (SCM), apart from what the service does:
// the dispatcher, the control handler, the status reports with their pending states, and
// registering and removing a service. Windows only.
//
// Threads: the SCM calls the control handler on the thread that entered the dispatcher (the
// process's main thread); the handler only queues the control and returns. The service's own
// thread (ServiceMain) runs the body; the controls are carried out on whichever thread calls
// ControleScm::Conduz, one at a time, in the order they came.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "util/windows_text.h"

namespace velmora::service {
// What each step of the lifecycle does. All run on the thread that called Conduz.
struct AcoesServico {
  std::function<bool()> iniciar;  // false (or an exception): the start failed
  std::function<void()> parar;
  std::function<void()> pausar;
  std::function<void()> continuar;
};

class ControleScm {
 public:
  // Runs `acoes.iniciar` while START_PENDING is reported (the checkpoint advancing each second),
  // then reports RUNNING, accepting STOP, PAUSE_CONTINUE and SHUTDOWN, and carries out each
  // control as it arrives:
  //   stop or shutdown   STOP_PENDING, parar; returns true (STOP_PENDING stays until the body
  //                      returns and ExecutaComoServico reports STOPPED)
  //   pause              PAUSE_PENDING, pausar, PAUSED
  //   continue           CONTINUE_PENDING, continuar, RUNNING
  // Returns false, and carries out nothing more, when the start failed.
  virtual bool Conduz(const AcoesServico& acoes) = 0;

 protected:
  ~ControleScm() = default;
};

// Connects this process to the SCM as the service `nome` and runs `corpo` on the service's
// thread, with START_PENDING reported from the start (the checkpoint advancing each second).
// corpo's result is the exit code: 0 reports STOPPED, any other STOPPED with
// ERROR_SERVICE_SPECIFIC_ERROR and that code (an exception out of corpo counts as 1). Returns
// it once the dispatcher has returned; the SCM may end the process as soon as STOPPED is
// reported, so nothing that matters may follow. Throws std::runtime_error when the process was
// not started by the SCM.
int ExecutaComoServico(const std::wstring& nome, const std::function<int(ControleScm&)>& corpo);

struct RegistroServico {
  std::wstring nome;
  std::wstring nomeExibicao;
  std::wstring descricao;
  std::wstring linhaComando;  // the image path: the quoted executable and its arguments
};

// Registers an own-process service that starts automatically, restarted by the SCM 10 s after
// it ends with an error (the first three times in a day). When one of that name exists, it
// takes this configuration instead. Returns warnings (a restart setting the service manager
// does not support); throws std::runtime_error with the reason of a failure.
std::vector<std::string> InstalaServicoWindows(const RegistroServico& servico);
// Stops the service when it runs (waiting until it has stopped) and deletes it. false when
// there was none. Throws std::runtime_error with the reason.
bool RemoveServicoWindows(const std::wstring& nome);

// One argument quoted the way CommandLineToArgvW and the C runtime read it back: in double
// quotes, a quote escaped, and the backslashes before a quote (or before the closing one)
// doubled.
std::wstring ArgumentoLinhaComando(std::wstring_view argumento);

// The system's message for a Win32 error code, in UTF-8, with the code.
std::string MensagemErroWindows(unsigned long codigo);

}  // namespace velmora::service
