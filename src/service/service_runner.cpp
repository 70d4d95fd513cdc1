#include "service/service_runner.h"

#include <pthread.h>
#include <signal.h>

#include <chrono>
#include <condition_variable>
#include <iostream>
#include <mutex>
#include <thread>

#include "app/server_produtos.h"
#include "central/dm_rest.h"
#include "central/web_log_sender.h"
#include "central/web_methods.h"
#include "database/dm_conexao.h"
#include "logging/log.h"
#include "service/service.h"
#include "service/web_methods_context.h"

namespace {

// The main loop's wake-up: a tick each second, or at once when the loop is to end.
class LacoPrincipal {
 public:
  void Termina() {
    {
      std::lock_guard lock(mutex_);
      fim_ = true;
    }
    cv_.notify_all();
  }
  // Waits for the next tick; false when the loop is to end.
  bool Espera(std::chrono::steady_clock::time_point ate) {
    std::unique_lock lock(mutex_);
    cv_.wait_until(lock, ate, [this] { return fim_; });
    return !fim_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  bool fim_ = false;
};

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

  TDMRest rest;
  WebLogSender enviador(rest);
  SetWebLogSink(&enviador);
  TDMConexao conexao;
  TServerProdutos servidor(rest, conexao);
  ContextoWebMethodsServico contexto(servidor);
  TWebMethods despacho(rest, conexao, contexto);
  TVMR01 servico(rest, conexao, servidor, despacho);

  LacoPrincipal laco;
  int codigo = 0;
  std::thread controle([&] {
    try {
      servico.ServiceStart();
    } catch (const std::exception& e) {
      std::cerr << e.what() << std::endl;
      codigo = 1;
      laco.Termina();
      return;
    }
    if (aoIniciar) aoIniciar();
    for (;;) {
      int sig = 0;
      if (sigwait(&sinais, &sig) != 0) continue;
      if (sig == SIGTERM || sig == SIGINT) {
        servico.ServiceStop();
        laco.Termina();
        return;
      }
      if (sig == SIGUSR1) servico.ServicePause();
      if (sig == SIGUSR2) servico.ServiceContinue();
    }
  });

  auto proximo = std::chrono::steady_clock::now() + std::chrono::seconds(1);
  while (laco.Espera(proximo)) {
    // Both timers on this thread, one after the other; a tick that ran long is not repeated.
    if (servidor.TimerEnabled()) servidor.tmServerTimer();
    if (servico.tmService.Enabled.load()) servico.tmService.tmServiceTimer();
    proximo += std::chrono::seconds(1);
    const auto agora = std::chrono::steady_clock::now();
    if (proximo < agora) proximo = agora + std::chrono::seconds(1);
  }
  controle.join();

  // Whatever ended the loop (a stop, a failed start), no central call outlives it: the web-log
  // sender's call in progress ends now, so its Stop below does not wait for the central service.
  rest.StopCalls();
  servico.tmService.Enabled = false;
  // A command run by the last tick may have restarted the server: stopped for good here.
  servidor.DSServer1().Stop();
  conexao.FechaConexoes();
  if (codigo == 0) GravaLog("Serviço finalizado.");
  SetWebLogSink(nullptr);
  enviador.Stop();
  return codigo;
}
