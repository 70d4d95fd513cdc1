// The start-up sequence through a fake central service and an SQLite head office: configured
// online (and the local copy saved), from the local copy when the central service is down, and
// the clear failures; then pause and continue.
#include "service/service.h"

#include <boost/asio.hpp>
#include <future>

#include "app/local_config_store.h"
#include "app/server_produtos.h"
#include "central/dm_rest.h"
#include "core/clock.h"
#include "database/dm_conexao.h"
#include "service/installation.h"
#include "service_fixture.h"
#include "support/fake_central.h"
#include "support/http_test_client.h"
#include "support/silent_listener.h"

using namespace velmora::util;
using namespace velmora::core;
using namespace velmora::logging;
using namespace velmora::database;
using namespace velmora::central;
using namespace velmora::http;
using namespace velmora::methods;
using namespace velmora::app;
using namespace velmora::demo;
using namespace velmora::service;

namespace {

using R = FakeCentral::Reply;
namespace json = boost::json;

json::object ServerConfig(int port) {
  return {{"port", port},
          {"context", "datasnap/"},
          {"restcontext", "rest/"},
          {"hostname", "localhost"},
          {"session_timeout", 600000},
          {"channel_queue_size", 100},
          {"channel_timeout", 30000},
          {"flg_type", "P"}};
}

json::array Roles() {
  return {json::object{
      {"rolename", "user"}, {"username", "app"}, {"password", "app123"}, {"flg_cripto", "N"}}};
}

class ServiceStartTest : public ServiceFixture {
 protected:
  void SetUp() override {
    ServiceFixture::SetUp();
    CentralNo(central_.url("/getdadosfuncao/"), central_.jsonBase());
  }
  void TearDown() override {
    servidor_.DSServer1().Stop();
    conexao_.FechaConexoes();
    ServiceFixture::TearDown();
  }
  void CentralNo(const std::string& url, const std::string& urlJson) {
    folder_.Write("Velmora01.ini", "[CONFIG]\nQN_URL=" + url + "\nQN_URL_JSON=" + urlJson + "\n");
  }
  void CentralFora() {
    const std::string morto = "http://127.0.0.1:" + std::to_string(FakeCentral::closedPort()) + "/";
    CentralNo(morto, morto);
  }
  void CentralResponde(int port = 0) {
    central_.answer("serverconfig", R::Rows(json::array{ServerConfig(port)}));
    central_.answer("serverroles", R::Rows(Roles()));
  }
  // Stores a local copy as an earlier online start would have.
  void CopiaLocal(int port = 0) {
    TDMConexao c{instalacao_, instalacao_.login};
    ASSERT_TRUE(c.ConectaBancoMatriz());
    c.VerificarEstruturaServico();
    GravaConfiguracaoLocal(
        c, "S01", "12345678000190",
        {{"serverconfig", json::array{ServerConfig(port)}}, {"serverroles", Roles()}}, Now(),
        ChavesConfiguracaoLocalPadrao());
    c.FechaConexoes();
  }
  // Runs `sql` on the head-office database, outside the service's own connections.
  void Sql(const std::string& sql) {
    TDMConexao c{instalacao_, instalacao_.login};
    ASSERT_TRUE(c.ConectaBancoMatriz());
    EXPECT_NO_THROW(c.ExecutaComandoSQL(sql)) << sql;
    c.FechaConexoes();
  }
  // A fresh installation for the next case of a table (the modules stay, as in one process).
  void Reinicia() {
    TearDown();
    SetUp();
    rest_.QN_URL = std::string(kQN_URL_Padrao);
    rest_.QN_URL_JSON = std::string(kQN_URL_JSON_Padrao);
  }
  std::string Log() { return LeLogData(Now()); }
  std::string Echo() {
    HttpTestClient app(servidor_.DSServer1().Port());
    app.SetBasicAuth("app", "app123");
    const auto r = app.Get(RestPath("TFacadePadrao", "EchoString", {"Ola"}));
    return r.status == 200 ? r.body : "status " + std::to_string(r.status);
  }
  // Runs the start and returns the error text ("" on success).
  std::string Inicia() {
    try {
      servico_.ServiceStart();
      return "";
    } catch (const std::exception& e) {
      return e.what();
    }
  }

  FakeCentral central_;
  TDMRest rest_{instalacao_};
  TDMConexao conexao_{instalacao_, instalacao_.login};
  TServerProdutos servidor_{rest_, conexao_};
  DespachoWebMethodsVazio despacho_;
  TVMR01 servico_{instalacao_, instalacao_.login, rest_, conexao_, servidor_, despacho_};
};

TEST_F(ServiceStartTest, OnlineStartIdentifiesTheInstallationAndSavesTheLocalCopy) {
  Hoje(2026, 12, 16);
  CentralResponde();
  ASSERT_EQ(Inicia(), "");
  EXPECT_EQ(instalacao_.CNPJ, "12345678000190");
  EXPECT_EQ(instalacao_.NomeFantasia, "Mercado Palvo");
  EXPECT_EQ(instalacao_.Banco, "BancoPalvoMatriz");
  EXPECT_EQ(instalacao_.AgentUser.rfind("ServerProdutos 1001 - Mercado Palvo", 0), 0u);
  EXPECT_EQ(rest_.QN_URL_JSON.get(), central_.jsonBase());
  EXPECT_TRUE(servico_.tmService.Enabled.load());
  EXPECT_EQ(servico_.tmService.CONTADOR_WEBMETHODS.load(),
            servico_.tmService.WebSchedule.Tempo.load());
  EXPECT_NE(Log().find("Iniciando serviço. Versão: 1001"), std::string::npos);
  // No secrets file here: said once, without any password.
  EXPECT_NE(Log().find("Segredos do serviço não definidos"), std::string::npos);
  EXPECT_NE(Echo().find("Ola"), std::string::npos);
  // The five classes, the app classes offering the inherited methods.
  for (const char* c : {"TFacadePadrao", "TPalvo", "TTirsa", "TForjaxx", "TBrevizo"})
    EXPECT_NE(servidor_.DSServer1().Classes().Find(c), nullptr) << c;

  const auto copia = CarregarConfiguracaoLocal(conexao_, instalacao_);
  ASSERT_TRUE(copia.has_value());
  EXPECT_EQ(copia->at("serverroles").as_array(), Roles());
}

TEST_F(ServiceStartTest, StartReadsTheSettingsFileAndTheCompanyRow) {
  struct Caso {
    const char* nome;
    std::function<void()> prepara;
    std::function<void()> confere;
  } casos[] = {
      {"QN_URL vazio mantém a URL embutida", [this] { CentralNo("", central_.jsonBase()); },
       [this] {
         EXPECT_EQ(rest_.QN_URL.get(), kQN_URL_Padrao);
         EXPECT_EQ(rest_.QN_URL_JSON.get(), central_.jsonBase());
       }},
      {"QN_URL com valor", [] {},
       [this] { EXPECT_EQ(rest_.QN_URL.get(), central_.url("/getdadosfuncao/")); }},
      {"cnpj com pontuação", [this] { Sql("update loja set cnpj = '98.765.432/0001-10'"); },
       [this] { EXPECT_EQ(instalacao_.CNPJ, "98765432000110"); }},
  };
  for (auto& c : casos) {
    SCOPED_TRACE(c.nome);
    Reinicia();
    c.prepara();
    CentralResponde();
    ASSERT_EQ(Inicia(), "");
    c.confere();
  }
}

TEST(ServiceVersion, VersionTextBecomesVerApp) {
  struct Caso {
    const char* texto;
    int32_t numero;
  } casos[] = {{"1711", 1711}, {"1.7.1.1", 1711}, {"1.7.10.2", 17102}, {"", 0}};
  for (const auto& c : casos) EXPECT_EQ(VersaoNumero(c.texto), c.numero) << c.texto;
}

TEST_F(ServiceStartTest, CentralDownStartsFromTheLocalCopy) {
  CopiaLocal();
  CentralFora();
  ASSERT_EQ(Inicia(), "");
  EXPECT_TRUE(servidor_.DSServer1().Running());
  EXPECT_NE(Log().find("Usando configurações locais."), std::string::npos);
  EXPECT_NE(Echo().find("Ola"), std::string::npos);
}

TEST_F(ServiceStartTest, StartFailuresEndTheStartWithTheirReason) {
  struct Caso {
    const char* nome;
    std::function<void()> prepara;
    std::string inicioErro;
    std::string noLog;
  } casos[] = {
      {"central fora sem cópia local", [this] { CentralFora(); },
       "Erro ao iniciar serviço: Erro ao configurar Servidor[0]: ",
       "Erro ao buscar configurações locais: Configurações não encontradas."},
      {"banco principal ausente",
       [this] {
         Registro("[SOFTWARE\\QN\\Velmora01]\ninstancia=sqlite:" + Pasta() + "\nbanco=NaoExiste\n");
       },
       "Erro ao iniciar serviço: Banco principal não conectado",
       "Erro ao conectar no banco NaoExiste: "},
      {"cópia expirada",
       [this] {
         Hoje(2026, 11, 1);
         CopiaLocal();
         Hoje(2026, 11, 17);
         CentralFora();
       },
       "Erro ao iniciar serviço: Erro ao configurar Servidor[0]: ",
       "Erro ao buscar configurações locais: Configurações expiradas."},
      {"cópia corrompida",
       [this] {
         CopiaLocal();
         Sql("update CFG_SERVICO set CREG = 'bGl4bw=='");
         CentralFora();
       },
       "Erro ao iniciar serviço: Erro ao configurar Servidor[0]: ",
       "Erro ao buscar configurações locais: Registro de configurações com marca desconhecida."},
      // No company: both attempts refuse before asking anyone.
      {"loja vazia",
       [this] {
         Sql("delete from loja");
         CentralResponde();
         CopiaLocal();
       },
       "Erro ao iniciar serviço: Erro ao configurar Servidor[0]: Servidor e CNPJ não definidos.",
       "Servidor e CNPJ não definidos."},
  };
  for (auto& c : casos) {
    SCOPED_TRACE(c.nome);
    // Each case on a fresh installation.
    Reinicia();
    c.prepara();
    const std::string erro = Inicia();
    EXPECT_EQ(erro.rfind(c.inicioErro, 0), 0u) << erro;
    EXPECT_NE(Log().find(erro), std::string::npos);
    EXPECT_NE(Log().find(c.noLog), std::string::npos) << Log();
    EXPECT_FALSE(servico_.tmService.Enabled.load());
  }
}

TEST_F(ServiceStartTest, AnUnusableCopyIsLoggedAndTheCentralServiceIsTriedAgain) {
  // The copy cannot be used; the central service answers on the second try.
  struct Caso {
    const char* nome;
    std::function<void()> prepara;
    std::string motivo;
  } casos[] = {
      {"cópia corrompida",
       [this] {
         CopiaLocal();
         Sql("update CFG_SERVICO set CREG = 'bGl4bw=='");
       },
       "Registro de configurações com marca desconhecida."},
      {"cópia expirada",
       [this] {
         Hoje(2026, 11, 1);
         CopiaLocal();
         Hoje(2026, 11, 17);
       },
       "Configurações expiradas."},
  };
  for (auto& c : casos) {
    SCOPED_TRACE(c.nome);
    Reinicia();
    c.prepara();
    central_.answerOnce("serverconfig", R::Error("indisponível"));
    CentralResponde();
    const size_t antes = central_.count("serverconfig");
    ASSERT_EQ(Inicia(), "");
    EXPECT_NE(Log().find("Erro ao buscar configurações locais: " + c.motivo), std::string::npos)
        << Log();
    EXPECT_EQ(central_.count("serverconfig") - antes, 2u);
    EXPECT_TRUE(servidor_.DSServer1().Running());
  }
}

TEST_F(ServiceStartTest, APortInUseFailsTheStart) {
  boost::asio::io_context io;
  boost::asio::ip::tcp::acceptor ocupante(io);
  ocupante.open(boost::asio::ip::tcp::v6());
  ocupante.set_option(boost::asio::ip::v6_only(false));
  ocupante.bind({boost::asio::ip::tcp::v6(), 0});
  ocupante.listen();
  const int porta = ocupante.local_endpoint().port();
  CentralResponde(porta);
  CopiaLocal(porta);
  const std::string erro = Inicia();
  EXPECT_EQ(erro.rfind("Erro ao iniciar serviço: Erro ao configurar Servidor[0]: ", 0), 0u) << erro;
  EXPECT_FALSE(servidor_.DSServer1().Running());
}

TEST_F(ServiceStartTest, PauseStopsHttpTimersGoOnContinueServesAgain) {
  CentralResponde();
  ASSERT_EQ(Inicia(), "");
  servico_.ServicePause();
  EXPECT_FALSE(servidor_.DSServer1().Running());
  EXPECT_TRUE(servico_.tmService.Enabled.load());
  servico_.tmService.tmServiceTimer();  // the service timer keeps ticking while paused
  EXPECT_TRUE(servico_.tmService.Enabled.load());
  servidor_.tmServerTimer();  // the command timer stops itself while the server is down
  EXPECT_FALSE(servidor_.TimerEnabled());

  servico_.ServiceContinue();
  ASSERT_TRUE(servidor_.DSServer1().Running());
  EXPECT_TRUE(servidor_.TimerEnabled());
  EXPECT_NE(Echo().find("Ola"), std::string::npos);

  servico_.ServiceStop();
  EXPECT_FALSE(servidor_.DSServer1().Running());
  EXPECT_NE(Log().find("Parada de serviço em andamento. Desativando servidor..."),
            std::string::npos);
}

// The fault this guards against: with a central service that accepts and never answers, the
// tick's call held the stop for its 30 s time-out and a retry, past systemd's TimeoutStopSec.
TEST_F(ServiceStartTest, StopEndsTheCentralCallOfATickInProgress) {
  CentralResponde();
  ASSERT_EQ(Inicia(), "");
  SilentListener silent;
  rest_.QN_URL_JSON = silent.url("/getdadosjson/");
  rest_.Timeout = 30000;
  rest_.Retry = 1;
  servico_.tmService.WebSchedule.LastVersionPost = 0;  // the next cycle reports the version
  servico_.tmService.CONTADOR_WEBMETHODS = servico_.tmService.WebSchedule.Tempo.load();

  auto tick = std::async(std::launch::async, [&] { servico_.tmService.tmServiceTimer(); });
  ASSERT_TRUE(silent.waitAccepted(1));  // postVersaoAppCliente is in flight
  servico_.ServiceStop();
  // Far below the 61 s the unstopped call would take.
  ASSERT_EQ(tick.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  tick.get();
  EXPECT_TRUE(rest_.CallsStopped());
  EXPECT_EQ(silent.accepted(), 1u);  // not retried
  EXPECT_FALSE(servidor_.DSServer1().Running());
  EXPECT_NE(Log().find("Parada de serviço em andamento. Desativando servidor..."),
            std::string::npos);
}

TEST_F(ServiceStartTest, PauseLetsTheCentralCallInProgressFinish) {
  CentralResponde();
  ASSERT_EQ(Inicia(), "");
  const json::object registro{{"id", 5}, {"comando", "LIVE"}, {"cnpj", "12345678000190"}};
  central_.answer("getwebmethods", R::Rows(json::array{registro}).held());
  auto call = std::async(std::launch::async, [&] { return rest_.GetWebMethods(""); });
  ASSERT_TRUE(central_.waitHeld(1));
  servico_.ServicePause();
  EXPECT_FALSE(rest_.CallsStopped());
  central_.release();
  const json::array registros = call.get();
  ASSERT_EQ(registros.size(), 1u);
  EXPECT_EQ(registros.front(), registro);
}

}  // namespace
