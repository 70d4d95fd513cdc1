#include "service/service_runner.h"

#include <iostream>
#include <thread>

#include "app/server_produtos.h"
#include "central/dm_rest.h"
#include "central/web_log_sender.h"
#include "central/web_methods.h"
#include "database/dm_conexao.h"
#include "logging/log.h"
#include "service/main_loop.h"
#include "service/service.h"
#include "service/web_methods_context.h"

namespace velmora::service {

using namespace velmora::util;
using namespace velmora::core;
using namespace velmora::logging;
using namespace velmora::central;
using namespace velmora::http;
using namespace velmora::methods;
using namespace velmora::app;
using namespace velmora::database;

namespace {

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
  // The installation's identity and the service login: filled by the service object during
  // start-up, read by the modules built on them.
  TServerIdentity identidade;
  ServiceLogin login;
  TDMRest rest(identidade);
  WebLogSender enviador(rest);
  SetWebLogSink(&enviador);
  TDMConexao conexao(identidade, login);
  TServerProdutos servidor(rest, conexao);
  ContextoWebMethodsServico contexto(servidor);
  TWebMethods despacho(rest, conexao, contexto);
  TVMR01 servico(identidade, login, rest, conexao, servidor, despacho);

  MainLoop laco;
  laco.Add([&] { return servidor.TimerEnabled(); }, [&] { servidor.tmServerTimer(); });
  laco.Add([&] { return servico.tmService.Enabled.load(); },
           [&] {
             servico.tmService.tmServiceTimer();
             servico.Monitor.Sample();  // the status page's history (kept every few seconds)
           });
  int codigo = 0;
  std::thread thControle([&] {
    Ciclo ciclo(servico);
    controle(ciclo);
    if (ciclo.Falhou()) codigo = 1;  // read by the main thread after the join
    laco.Stop();
  });

  laco.Run();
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

}  // namespace velmora::service
