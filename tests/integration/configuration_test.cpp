// SetConfiguration over a fake central service: settings, failures, options, roles.
#include <functional>
#include <tuple>

#include "app/http_config.h"
#include "core/clock.h"
#include "padrao_fixture.h"
#include "service/installation.h"
#include "support/test_certificate.h"
#include "util/cipher.h"

using namespace velmora::util;
using namespace velmora::core;
using namespace velmora::logging;
using namespace velmora::database;
using namespace velmora::central;
using namespace velmora::http;
using namespace velmora::methods;
using namespace velmora::app;
using namespace velmora::service;

namespace padrao_test {
namespace {

TEST_F(PadraoServerTest, ConfiguresFromCentralAndAnswersItsOwnSelfTest) {
  Configure();
  EXPECT_EQ(server->SERVER_NAME, "ServerProdutos");
  EXPECT_EQ(server->SERVER_APP, "S01");
  EXPECT_EQ(server->SERVER_CNPJ, "12345678000190");
  EXPECT_EQ(server->SERVER_TYPE, "P");
  EXPECT_EQ(server->SERVER_IP, "srv.palvo.local");
  EXPECT_EQ(server->SERVER_URL,
            "http://srv.palvo.local:" + std::to_string(Port()) + "/datasnap/rest/");
  EXPECT_EQ(server->ChannelQueueSize.load(), 100);
  EXPECT_EQ(server->DSServer1().Settings().session_timeout, 600000);

  // Both central functions were asked with the application code and the CNPJ.
  const auto request = central.last("serverconfig");
  EXPECT_EQ(request.par(1), "S01");
  EXPECT_EQ(request.par(2), "12345678000190");
  const json::object backup = server->CfgBackup();
  ASSERT_TRUE(backup.contains("serverconfig"));
  ASSERT_TRUE(backup.contains("serverroles"));
  EXPECT_EQ(backup.at("serverroles").as_array().size(), 3u);
  EXPECT_FALSE(server->CfgOffline().has_value());

  auto app = App();
  const auto r = app.Get(RestPath("TFacadePadrao", "EchoString", {"olá"}));
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(Result(r), "olá");
}

TEST_F(PadraoServerTest, ConfiguresFromTheLocalCopyWithoutAskingTheCentral) {
  json::object offline{{"serverconfig", json::array{ServerConfig()}},
                       {"serverroles", DefaultRoles()}};
  server->SetCfgOffline(offline);
  server->SetConfiguration(true);
  EXPECT_TRUE(server->DSServer1().Running());
  EXPECT_EQ(central.count("serverconfig"), 0u);
  EXPECT_EQ(central.count("serverroles"), 0u);
  EXPECT_TRUE(server->CfgBackup().empty());
  EXPECT_TRUE(server->CfgOffline().has_value());

  // Online again: the local copy is dropped.
  AnswerCentral();
  server->SetConfiguration(false);
  EXPECT_FALSE(server->CfgOffline().has_value());
  EXPECT_EQ(central.count("serverconfig"), 1u);
}

struct FailureCase {
  const char* name;
  std::function<void(PadraoServerTest&, FakeCentral&, TServerPadrao&)> arrange;
  const char* message;
  bool offline = false;
};

class ConfigurationFailureTest : public PadraoServerTest,
                                 public ::testing::WithParamInterface<FailureCase> {};

TEST_P(ConfigurationFailureTest, FailsWithItsMessageAndLeavesTheTimerOff) {
  const FailureCase& c = GetParam();
  c.arrange(*this, central, *server);
  try {
    server->SetConfiguration(c.offline);
    FAIL() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()), std::string("Erro ao configurar Servidor[0]: ") + c.message);
  }
  EXPECT_FALSE(server->TimerEnabled());
}

const FailureCase kFailures[] = {
    {"NoCnpj", [](PadraoServerTest& t, FakeCentral&, TServerPadrao&) { t.instalacao_.CNPJ = ""; },
     "Servidor e CNPJ não definidos."},
    {"CentralInvalid",
     [](PadraoServerTest&, FakeCentral& central, TServerPadrao&) {
       central.answer("serverconfig", R::Error("sem acesso"));
     },
     "Erro ao configurar Servidor[1]: Falha ao buscar configurações da nuvem."},
    {"CentralUnreachable",
     [](PadraoServerTest&, FakeCentral& central, TServerPadrao&) {
       central.answer("serverconfig", R::Close());
     },
     "Erro ao configurar Servidor[1]: Falha ao buscar configurações da nuvem."},
    {"EmptyConfig",
     [](PadraoServerTest&, FakeCentral&, TServerPadrao& server) {
       server.SetCfgOffline(
           json::object{{"serverconfig", json::array{}}, {"serverroles", DefaultRoles()}});
     },
     "Erro ao configurar Servidor[1]: Configurações não encontradas!", true},
    {"NoHost",
     [](PadraoServerTest&, FakeCentral& central, TServerPadrao&) {
       json::object config = ServerConfig();
       config.erase("hostname");
       central.answer("serverconfig", R::Rows(json::array{config}));
     },
     "Erro ao configurar Servidor[1]: Configurações não encontradas!"},
    {"RolesError",
     [](PadraoServerTest&, FakeCentral& central, TServerPadrao&) {
       central.answer("serverconfig", R::Rows(json::array{ServerConfig()}));
       central.answer("serverroles", R::Error("sem acesso"));
     },
     "Erro ao configurar Servidor[2]: Autenticações não encontradas!"},
    {"NoRoles",
     [](PadraoServerTest&, FakeCentral& central, TServerPadrao&) {
       central.answer("serverconfig", R::Rows(json::array{ServerConfig()}));
       central.answer("serverroles", R::JsonText("{\"result\":[[]]}"));
     },
     "Erro ao configurar Servidor[2]: Autenticações não encontradas!"},
    {"SelfTestFailed",
     [](PadraoServerTest&, FakeCentral& central, TServerPadrao& server) {
       // A paused server refuses its own EchoString (the pause outlives configurations).
       central.answer("serverconfig", R::Rows(json::array{ServerConfig()}));
       central.answer("serverroles", R::Rows(DefaultRoles()));
       server.PAUSED = true;
     },
     "Servidor não está online!"},
};

INSTANTIATE_TEST_SUITE_P(Cases, ConfigurationFailureTest, ::testing::ValuesIn(kFailures),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(PadraoServerTest, InstallationOptionsOverrideServerOptionsKeyByKey) {
  const std::string options = R"([CONFIGWEB]{"Tempo":30,"LiveInterval":120,"UsarWebMethods":"sim"})"
                              R"([CONFIG]{"LogExtenso":"SIM","Weblog":"nao","LogThreshold":5})"
                              R"([REST]{"Timeout":7000,"Retry":3})";
  const std::string cli =
      R"([CONFIGWEB]{"UsarWebMethods":"S"}[CONFIG]{"LogThreshold":"9"}[REST]{"HostOverride":"h.example"})";
  Configure(ServerConfig(options, cli));
  EXPECT_EQ(server->SERVER_OPTIONS, options);
  EXPECT_EQ(server->SERVER_OPTIONS_CLI, cli);
  EXPECT_EQ(server->AgendaWeb().Tempo.load(), 30);
  EXPECT_EQ(server->AgendaWeb().LiveInterval.load(), 120);
  EXPECT_FALSE(server->AgendaWeb().UsarWebMethods.load());  // "S" is not "SIM"
  EXPECT_TRUE(server->Switches.LogExtenso.load());
  EXPECT_FALSE(server->Switches.Weblog.load());
  EXPECT_EQ(server->Switches.LogThreshold.load(), 9);
  EXPECT_EQ(rest.Timeout.load(), 7000);
  EXPECT_EQ(rest.Retry.load(), 3);
  EXPECT_EQ(rest.HostOverride.get(), "h.example");
}

TEST_F(PadraoServerTest, SectionFollowedByAnotherMarkerBeforeItsObjectIsEmpty) {
  Configure(
      ServerConfig(R"([CONFIGWEB][CONFIG]{"Tempo":5,"UsarWebMethods":"SIM","LogThreshold":4})"));
  EXPECT_EQ(server->AgendaWeb().Tempo.load(), 60);
  EXPECT_FALSE(server->AgendaWeb().UsarWebMethods.load());
  EXPECT_EQ(server->Switches.LogThreshold.load(), 4);
}

TEST_F(PadraoServerTest, DropClassSectionsQueueOneWithdrawalPerMember) {
  Configure(ServerConfig(R"([DROPCLASS]{"1":"TForjaxx","2":"TForjaxx"})",
                         R"([DROPCLASS]{"x":"TBrevizo"})"));
  EXPECT_EQ(
      server->QueuedCommands(),
      (std::vector<std::string>{"DROPCLASS_TForjaxx", "DROPCLASS_TForjaxx", "DROPCLASS_TBrevizo"}));
}

TEST_F(PadraoServerTest, RolePasswordsFollowTheirCipherFlag) {
  Configure(ServerConfig(),
            json::array{Role("admin", "admin", Cifra("adm123", "admin"), "C"),
                        Role("user", "app", "app123", "D"), Role("user", "low", "pw", "c")});
  const auto roles = server->Roles();
  ASSERT_EQ(roles->size(), 3u);
  EXPECT_EQ(roles->at(0).at("password").as_string(), "adm123");
  EXPECT_EQ(roles->at(1).at("password").as_string(), Cifra("app123", "user"));
  EXPECT_EQ(roles->at(2).at("password").as_string(), "pw");

  EXPECT_EQ(Client("admin", "adm123").Get(RestPath("TFacadePadrao", "EchoString", {"a"})).status,
            200);
  EXPECT_EQ(Client("low", "pw").Get(RestPath("TFacadePadrao", "EchoString", {"a"})).status, 200);
  EXPECT_EQ(Client("app", "app123").Get(RestPath("TFacadePadrao", "EchoString", {"a"})).status,
            401);
  EXPECT_EQ(Client("app", Cifra("app123", "user"))
                .Get(RestPath("TFacadePadrao", "EchoString", {"a"}))
                .status,
            200);
}

TEST_F(PadraoServerTest, ReconfigurationEndsSessionsAndEmptiesTheQueue) {
  Configure();
  auto app = App();
  ASSERT_EQ(app.Get(RestPath("TTestes", "Nothing")).status, 404);  // opens a session, left open
  ASSERT_EQ(server->DSServer1().Sessions().Count(), 1u);
  server->QueueCommand("PAUSE");
  server->SetConfiguration(false);
  EXPECT_EQ(server->DSServer1().Sessions().Count(), 0u);
  EXPECT_TRUE(server->QueuedCommands().empty());
}

// The transport settings an installation sets in [HTTP] of Velmora01.ini.
auto TransportFields(const HttpSettings& s) {
  return std::tuple(s.io_threads, s.worker_threads, s.worker_queue_limit, s.max_body_bytes,
                    s.max_header_bytes, s.max_connections, s.read_timeout_ms, s.write_timeout_ms,
                    s.idle_timeout_ms, s.stop_timeout_ms, s.bind_address, s.mount,
                    s.certificate_file, s.private_key_file, s.monitor_address, s.monitor_port,
                    s.body_budget_bytes, s.body_grace_ms, s.body_min_rate);
}

TEST_F(PadraoServerTest, HttpSectionSetsEveryTransportKeyAndRefusesBadValuesLoudly) {
  folder.Write("Velmora01.ini",
               "[HTTP]\nIO_THREADS=3\nWORKER_THREADS=5\nWORKER_QUEUE_LIMIT=7\nMAX_BODY_BYTES=1000\n"
               "MAX_HEADER_BYTES=2000\nMAX_CONNECTIONS=9\nREAD_TIMEOUT_MS=11\nWRITE_TIMEOUT_MS=12\n"
               "IDLE_TIMEOUT_MS=13\nSTOP_TIMEOUT_MS=0\nBIND_ADDRESS=127.0.0.1\nMOUNT=/api\n"
               "CERTIFICATE_FILE=tls/cert.pem\nPRIVATE_KEY_FILE=/etc/velmora/key.pem\n"
               "MONITOR_ADDRESS=::1\nMONITOR_PORT=9100\nBODY_BUDGET_BYTES=4096\nBODY_GRACE_MS=0\n"
               "BODY_MIN_RATE=0\n");
  EXPECT_EQ(TransportFields(LeConfiguracaoHttp(HttpSettings{})),
            std::tuple(3, 5, 7, uint64_t{1000}, uint32_t{2000}, 9, int64_t{11}, int64_t{12},
                       int64_t{13}, int64_t{0}, std::string("127.0.0.1"), std::string("api/"),
                       folder.str() + "tls/cert.pem", std::string("/etc/velmora/key.pem"),
                       std::string("::1"), 9100, uint64_t{4096}, int64_t{0}, uint32_t{0}));

  // Out of range, not a whole number, too large for its field, an address that is none, a
  // certificate without its key: each logged, each default kept.
  folder.Write(
      "Velmora01.ini",
      "[HTTP]\nIO_THREADS=0\nWORKER_THREADS=-1\nWORKER_QUEUE_LIMIT=1k\n"
      "MAX_BODY_BYTES=99999999999999999999999\nMAX_HEADER_BYTES=4294967296\nMAX_CONNECTIONS=abc\n"
      "READ_TIMEOUT_MS=0\nWRITE_TIMEOUT_MS=1.5\nIDLE_TIMEOUT_MS=86400001\nSTOP_TIMEOUT_MS=-5\n"
      "BIND_ADDRESS=srv.palvo.local\nCERTIFICATE_FILE=cert.pem\nMONITOR_ADDRESS=localhost\n"
      "MONITOR_PORT=65536\nBODY_BUDGET_BYTES=0\nBODY_GRACE_MS=86400001\n"
      "BODY_MIN_RATE=4294967296\n");
  EXPECT_EQ(TransportFields(LeConfiguracaoHttp(HttpSettings{})), TransportFields(HttpSettings{}));
  const std::string log = LeLogData(Now());
  for (const char* refused :
       {"IO_THREADS=0 inválido: mantido 2.", "WORKER_THREADS=-1 inválido: mantido 16.",
        "WORKER_QUEUE_LIMIT=1k inválido: mantido 1024.",
        "MAX_BODY_BYTES=99999999999999999999999 inválido: mantido 67108864.",
        "MAX_HEADER_BYTES=4294967296 inválido: mantido 16384.",
        "MAX_CONNECTIONS=abc inválido: mantido 20000.",
        "READ_TIMEOUT_MS=0 inválido: mantido 30000.",
        "WRITE_TIMEOUT_MS=1.5 inválido: mantido 30000.",
        "IDLE_TIMEOUT_MS=86400001 inválido: mantido 120000.",
        "STOP_TIMEOUT_MS=-5 inválido: mantido 5000.",
        "BIND_ADDRESS=srv.palvo.local inválido: mantido \"\".",
        "MONITOR_ADDRESS=localhost inválido: mantido 127.0.0.1.",
        "MONITOR_PORT=65536 inválido: mantido -1.",
        "BODY_BUDGET_BYTES=0 inválido: mantido 268435456.",
        "BODY_GRACE_MS=86400001 inválido: mantido 10000.",
        "BODY_MIN_RATE=4294967296 inválido: mantido 1024.",
        "CERTIFICATE_FILE e PRIVATE_KEY_FILE devem ser informados juntos: HTTPS não ativado."})
    EXPECT_NE(log.find(std::string("Velmora01.ini [HTTP] ") + refused), std::string::npos)
        << refused;
}

TEST_F(PadraoServerTest, HttpSectionSetsTheSessionAndLoginLimits) {
  SessionManager& sessions = server->DSServer1().Sessions();
  folder.Write("Velmora01.ini",
               "[HTTP]\nMAX_SESSIONS=250\nLOGIN_FAILURES_BEFORE_DELAY=2\nLOGIN_DELAY_MS=100\n"
               "LOGIN_DELAY_MAX_MS=900\n");
  LeConfiguracaoSessoes(sessions);
  EXPECT_EQ(sessions.Limit(), 250u);
  LoginGuardSettings logins = sessions.Logins().Settings();
  EXPECT_EQ(std::tuple(logins.free_failures, logins.first_delay_ms, logins.max_delay_ms),
            std::tuple(2, int64_t{100}, int64_t{900}));

  folder.Write("Velmora01.ini",
               "[HTTP]\nMAX_SESSIONS=0\nLOGIN_FAILURES_BEFORE_DELAY=x\nLOGIN_DELAY_MS=60001\n"
               "LOGIN_DELAY_MAX_MS=50\n");
  LeConfiguracaoSessoes(sessions);
  EXPECT_EQ(sessions.Limit(), 250u);
  logins = sessions.Logins().Settings();
  EXPECT_EQ(std::tuple(logins.free_failures, logins.first_delay_ms, logins.max_delay_ms),
            std::tuple(2, int64_t{100}, int64_t{900}));
  const std::string log = LeLogData(Now());
  for (const char* refused : {"MAX_SESSIONS=0 inválido: mantido 250.",
                              "LOGIN_FAILURES_BEFORE_DELAY=x inválido: mantido 2.",
                              "LOGIN_DELAY_MS=60001 inválido: mantido 100.",
                              "LOGIN_DELAY_MAX_MS=50 inválido: mantido 900."})
    EXPECT_NE(log.find(std::string("Velmora01.ini [HTTP] ") + refused), std::string::npos)
        << refused;
}

// Read once at start, the installation's settings hold through every (re)configuration, which
// lays only port, contexts and session time-out over them.
TEST_F(PadraoServerTest, InstallationTransportSettingsReachTheServerAndOutliveReconfiguration) {
  folder.Write("Velmora01.ini", "[HTTP]\nMAX_BODY_BYTES=64\nWORKER_THREADS=muitos\nMOUNT=api/\n");
  AplicaConfiguracaoHttp(server->DSServer1());
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    Configure();  // its self-test goes through the mount
    EXPECT_EQ(server->SERVER_URL,
              "http://srv.palvo.local:" + std::to_string(Port()) + "/api/datasnap/rest/");
    EXPECT_EQ(server->DSServer1().Settings().worker_threads, 16);
    auto app = App();
    const std::string prefix = "/api/datasnap/rest/";
    EXPECT_EQ(app.Post(RestPath("TFacadePadrao", "EchoString", {}, prefix),
                       "\"" + std::string(40, 'a') + "\"")
                  .status,
              200);
    EXPECT_EQ(app.Post(RestPath("TFacadePadrao", "EchoString", {}, prefix),
                       "\"" + std::string(100, 'a') + "\"")
                  .status,
              413);
  }
  EXPECT_NE(
      LeLogData(Now()).find("Velmora01.ini [HTTP] WORKER_THREADS=muitos inválido: mantido 16."),
      std::string::npos);
}

// With a certificate and key configured the server's address is https, its self-test reaches
// the TLS listener, and the central engine verifies it through the configured authority. The
// certificate names only the configured host, which resolves nowhere: the self-test keeps the
// name for verification and connects to the loopback address itself; a name the certificate does
// not cover still fails verification.
TEST_F(PadraoServerTest, HttpsInstallationAnswersItsOwnSelfTest) {
  VELMORA_SKIP_WITHOUT_TLS();
  TestCertificate certificate({"loja.velmora.test"});
  folder.Write("Velmora01.ini", "[CONFIG]\nCA_FILE=" + certificate.cert() +
                                    "\n[HTTP]\nCERTIFICATE_FILE=" + certificate.cert() +
                                    "\nPRIVATE_KEY_FILE=" + certificate.key() + "\n");
  AplicaUrlsCentral(rest);
  AplicaConfiguracaoHttp(server->DSServer1());
  EXPECT_EQ(rest.QN_URL_JSON.get(), central.jsonBase());  // no URL in the file: unchanged
  json::object config = ServerConfig();
  config["hostname"] = "loja.velmora.test";
  Configure(config);
  EXPECT_EQ(server->SERVER_IP, "loja.velmora.test");
  EXPECT_EQ(server->SERVER_URL,
            "https://loja.velmora.test:" + std::to_string(Port()) + "/datasnap/rest/");
  auto app = App();
  app.SetTls(true);
  const auto r = app.Get(RestPath("TFacadePadrao", "EchoString", {"seguro"}));
  EXPECT_EQ(r.status, 200) << r.error;

  config["hostname"] = "outra.velmora.test";
  AnswerCentral(config);
  try {
    server->SetConfiguration(false);
    FAIL() << "a host name the certificate does not cover must fail the self-test";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()), "Erro ao configurar Servidor[0]: Servidor não está online!");
  }
  EXPECT_FALSE(server->TimerEnabled());
}

}  // namespace
}  // namespace padrao_test
