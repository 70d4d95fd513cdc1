#include "service/service_runner.h"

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

// The steps on TVMR01; a failed start is remembered for the exit code.
class Ciclo final : public CicloServico {
 public:
  explicit Ciclo(TVMR01& servico) : servico_(servico) {}
  bool Inicia() override {
    try {
      servico_.ServiceStart();
      return true;
    } catch (const std::exception& e) {
      std::cerr << e.what() << std::endl;
      falhou_ = true;
      return false;
    }
  }
  void Para() override { servico_.ServiceStop(); }
  void Pausa() override { servico_.ServicePause(); }
  void Continua() override { servico_.ServiceContinue(); }
  bool Falhou() const { return falhou_; }

 private:
  TVMR01& servico_;
  bool falhou_ = false;
};

}  // namespace

int ExecutaServicoCom(const std::function<void(CicloServico&)>& controle) {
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
  std::thread thControle([&] {
    Ciclo ciclo(servico);
    controle(ciclo);
    if (ciclo.Falhou()) codigo = 1;  // read by the main thread after the join
    laco.Termina();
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
  thControle.join();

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
