/*
 * Takes the service through its life. The constructor lends the timer's schedule to the container
 * and the container's switches to the logger, and the destructor takes both back. Start-up goes
 * from identity and monitoring to secrets, connections, table check and configuration, and enables
 * the timer as its last step. Stop and pause both stop the HTTP server, but stop first ends the
 * central-service calls. Continue does nothing until a start has got through and set configurado_.
 */
#include "service/service.h"

#include <stdexcept>
#include <string>

#include "app/server_produtos.h"
#include "central/dm_rest.h"
#include "core/server_info.h"
#include "database/database_settings.h"
#include "database/dm_conexao.h"
#include "logging/log.h"
#include "service/installation.h"
#include "service/secrets.h"
#include "util/formats.h"

namespace velmora::service {

using namespace velmora::util;
using namespace velmora::core;
using namespace velmora::logging;
using namespace velmora::central;
using namespace velmora::http;
using namespace velmora::methods;
using namespace velmora::app;
using namespace velmora::database;

TVMR01::TVMR01(TServerIdentity& identidade, ServiceLogin& login, TDMRest& rest, TDMConexao& conexao,
               TServerProdutos& servidor, WebMethodDispatcher& despacho)
    : tmService(rest, despacho, servidor.Switches),
      Monitor(servidor),
      identidade_(identidade),
      login_(login),
      rest_(rest),
      conexao_(conexao),
      servidor_(servidor) {
  servidor_.UsaAgendaWeb(&tmService.WebSchedule);
  SetLogSwitches(&servidor_.Switches);
}

TVMR01::~TVMR01() {
  SetLogSwitches(nullptr);
  // The container holds a pointer to tmService.WebSchedule, a member destroyed right after this
  // body, so the pointer has to be cleared first.
  servidor_.UsaAgendaWeb(nullptr);
}

void TVMR01::ServiceStart() {
  tmService.Enabled = false;
  PreencheServerInfo(identidade_, servidor_.Switches, tmService.WebSchedule, rest_);
  ConfiguraFormatos();
  GravaLog("Iniciando serviço. Versão: " + std::to_string(identidade_.VerApp));
  identidade_.Banco.clear();
  identidade_.Instancia.clear();
  AplicaUrlsCentral(rest_);
  AplicaConfiguracaoHttp(servidor_.DSServer1());
  Monitor.Start();
  try {
    CarregaConfiguracaoBanco();
    const SegredosServico segredos = LeSegredos(CaminhoSegredos());
    if (segredos.Vazios())
      GravaLog("Segredos do serviço não definidos (" + CaminhoSegredos() +
               " ou variáveis VELMORA_*): logins sem senha.");
    ConectaMatrizComLogins(conexao_, login_, segredos);
    {
      ScopedLock lock(conexao_.TravaConexoes());
      // Tested under the connections' lock. The throw lands in the outer catch, which logs it and
      // rethrows it with the start-up prefix.
      if (!conexao_.FDConexaoMatriz().IsOpen())
        throw std::runtime_error("Banco principal não conectado (detalhes no log).");
    }
    LeIdentidadeInstalacao(conexao_, identidade_);
    conexao_.VerificarEstruturaServico();
    try {
      servidor_.SetConfiguration(false);
      servidor_.SalvarConfiguracaoLocal();
    } catch (const std::exception&) {
      // SetConfiguration has logged why; the local copy is the second source.
      servidor_.CarregarConfiguracaoLocal();
      // A failure of this second attempt is not caught here: it reaches the outer catch and fails
      // the start.
      servidor_.SetConfiguration(true);
    }
  } catch (const std::exception& e) {
    const std::string mensagem = std::string("Erro ao iniciar serviço: ") + e.what();
    GravaLog(mensagem);
    throw std::runtime_error(mensagem);
  }
  configurado_ = true;
  // The counter starts at the full period, so the first tick already runs a cycle: with a Tempo of
  // 30 the tick makes it 31, and 31 >= 30.
  tmService.CONTADOR_WEBMETHODS = tmService.WebSchedule.Tempo.load();
  tmService.Enabled = true;
}

void TVMR01::ServiceStop() {
  // First: a central call in progress (the main loop's tick, a request, the web-log sender)
  // would otherwise hold the stop for its whole time-out and retry.
  rest_.StopCalls();
  servidor_.DSServer1().Stop();
  GravaLog("Parada de serviço em andamento. Desativando servidor...");
}

void TVMR01::ServicePause() { servidor_.DSServer1().Stop(); }

void TVMR01::ServiceContinue() {
  if (!configurado_ || servidor_.DSServer1().Running()) return;
  try {
    servidor_.Retoma();
  } catch (const std::exception& e) {
    GravaLog(std::string("Erro ao continuar serviço: ") + e.what());
  }
}

}  // namespace velmora::service
