#pragma once
// A TServerPadrao configured from a fake central service, listening on a port of the system's
// choice, with a temporary application folder and the process-wide switches at known values in
// each test (and everything process-wide restored after it). Accounts: admin/adm123 (admin),
// app/app123 (user), boss/b0ss (master).
#include <gtest/gtest.h>

#include <boost/json.hpp>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "app/server_padrao.h"
#include "central/rest_padrao.h"
#include "core/app_folder.h"
#include "core/server_info.h"
#include "database/conexao_padrao.h"
#include "http/invocation.h"
#include "logging/log.h"
#include "methods/facade_padrao.h"
#include "support/context_guard.h"
#include "support/test_installation.h"
#include "support/fake_central.h"
#include "support/http_test_client.h"
#include "support/scoped_temp_folder.h"

using namespace velmora::util;
using namespace velmora::core;
using namespace velmora::logging;
using namespace velmora::database;
using namespace velmora::central;
using namespace velmora::http;
using namespace velmora::methods;
using namespace velmora::app;

namespace padrao_test {

using R = FakeCentral::Reply;
namespace json = boost::json;

inline json::object ServerConfig(const std::string& options = "",
                                 const std::string& cliOptions = "") {
  json::object c{{"port", 0},
                 {"context", "datasnap/"},
                 {"restcontext", "rest/"},
                 {"hostname", "srv.palvo.local"},
                 {"session_timeout", 600000},
                 {"channel_queue_size", 100},
                 {"channel_timeout", 30000},
                 {"flg_type", "P"}};
  if (!options.empty()) c["SOptions"] = options;
  if (!cliOptions.empty()) c["COptions"] = cliOptions;
  return c;
}

inline json::object Role(const std::string& role, const std::string& user,
                         const std::string& password, const std::string& cripto = "N") {
  return {{"rolename", role}, {"username", user}, {"password", password}, {"flg_cripto", cripto}};
}

inline json::array DefaultRoles() {
  return {Role("admin", "admin", "adm123"), Role("user", "app", "app123"),
          Role("master", "boss", "b0ss")};
}

// Waits for a condition with a generous bound (never a sleep used as synchronisation).
template <class F>
bool WaitFor(F condition, std::chrono::milliseconds bound = std::chrono::seconds(10)) {
  const auto end = std::chrono::steady_clock::now() + bound;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

class PadraoServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetApplicationFolder(folder.str());
    SetExecutableName("velmora01");
    ResetServerInfo();
    central.pointAt(rest);
    rest.Timeout = 5000;
    rest.Retry = 0;
    server = std::make_unique<TServerPadrao>(rest, conexao);
    // As the service object does: the logger reads the container's switches.
    SetLogSwitches(&server->Switches);
  }
  void TearDown() override {
    SetLogSwitches(&instalacao_);
    server.reset();
  }

  // The identity the modules are built on (the container's switches and schedule start at
  // their defaults: LogExtenso, Weblog off, LogThreshold 0, Tempo 60, LiveInterval 3600).
  void ResetServerInfo() {
    instalacao_.CNPJ = "12345678000190";
    instalacao_.Appname = "ServerProdutos";
    instalacao_.SiglaApp = "S01";
    instalacao_.VerApp = 1711;
    instalacao_.Instancia.clear();
  }

  void AnswerCentral(const json::object& config = ServerConfig(),
                     const json::array& roles = DefaultRoles()) {
    central.answer("serverconfig", R::Rows(json::array{config}));
    central.answer("serverroles", R::Rows(roles));
  }

  // Configures from the fake central and checks that the server answers.
  void Configure(const json::object& config = ServerConfig(),
                 const json::array& roles = DefaultRoles()) {
    AnswerCentral(config, roles);
    server->SetConfiguration(false);
    ASSERT_TRUE(server->DSServer1().Running());
    ASSERT_TRUE(server->TimerEnabled());
  }

  // TTirsa: every TFacadePadrao method plus app methods that keep the session open.
  void RegisterAppClass() {
    ServerClass tirsa = MakeFacadePadraoClass("TTirsa", *server);
    tirsa.Add("func_Ping", {}, [](Invocation&) { return json::value("pong"); });
    tirsa.Add("func_Echo", {ParamKind::Text},
              [](Invocation& call) { return json::value(call.Text(0)); });
    tirsa.Add("func_Rows", {ParamKind::Array}, [](Invocation& call) {
      return json::value(static_cast<int64_t>(call.Array(0).size()));
    });
    tirsa.Add("func_Fail", {},
              [](Invocation&) -> json::value { throw std::runtime_error("Erro ao gravar"); });
    tirsa.Add("func_Custom", {ParamKind::Text}, [](Invocation& call) {
      call.SetResponseCode(201);
      call.SetResponseContent("[{\"Erro\":\"" + std::string(call.Text(0)) + "\"}]");
      return json::value("ignored");
    });
    server->DSServer1().Classes().Register(std::move(tirsa));
  }

  uint16_t Port() { return server->DSServer1().Port(); }

  HttpTestClient Client(const std::string& user, const std::string& password) {
    HttpTestClient client(Port());
    client.SetBasicAuth(user, password);
    client.SetDefaultHeader("User-Agent", "FieldApp/1.0");
    return client;
  }
  HttpTestClient Admin() { return Client("admin", "adm123"); }
  HttpTestClient App() { return Client("app", "app123"); }

  // The result of {"result":[value]} as text (strings as their characters).
  static std::string Result(const HttpTestResponse& r) {
    const json::value v = r.Json();
    const json::value& first = v.at("result").as_array().at(0);
    return first.is_string() ? std::string(first.get_string()) : json::serialize(first);
  }

  // Runs timer ticks until the queue is empty (at most `ticks`).
  void DrainQueue(int ticks = 20) {
    for (int i = 0; i < ticks && !server->QueuedCommands().empty(); ++i) server->tmServerTimer();
  }

  ScopedTempFolder folder;
  ContextGuard guard;

 public:  // the failure cases' set-up steps change it
  TestInstallation instalacao_;

 protected:
  FakeCentral central;
  TRestPadrao rest{instalacao_};
  TConexaoPadrao conexao{instalacao_, instalacao_.login};
  std::unique_ptr<TServerPadrao> server;
};

}  // namespace padrao_test
