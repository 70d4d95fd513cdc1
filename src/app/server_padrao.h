#pragma once
// The server container: owns the HTTP server, the account list, the options, the command queue
// and the switches the request pipeline reads; SetConfiguration (re)configures and (re)starts
// the HTTP server from the central service or from the local configuration copy.
//
// Thread rules: SetConfiguration runs on the control thread at start-up and on the main thread
// for RESTART; tmServerTimer and ForceCommand run on the main thread only; the hooks run on the
// HTTP worker threads. ROLES is replaced (never changed in place) while the server is stopped.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <boost/json.hpp>

#include "core/server_info.h"
#include "http/http_server.h"
#include "methods/method_host.h"
#include "util/datetime.h"

namespace velmora::database {
class TConexaoPadrao;
}  // namespace velmora::database

namespace velmora::central {
class TRestPadrao;
}  // namespace velmora::central

namespace velmora::app {
class TServerPadrao : public methods::MethodHost {
 public:
  TServerPadrao(central::TRestPadrao& rest, database::TConexaoPadrao& conexao);
  virtual ~TServerPadrao();
  TServerPadrao(const TServerPadrao&) = delete;
  TServerPadrao& operator=(const TServerPadrao&) = delete;

  // Raises std::runtime_error("Erro ao configurar Servidor[0]: ...") on failure.
  void SetConfiguration(bool useCfgOffline);
  // Executes CMD now (main thread); failures are logged, never raised.
  void ForceCommand(const std::string& CMD);
  // The same, telling the caller how it went: empty text when the command ran, otherwise the
  // failure's message (also logged as ForceCommand logs it).
  std::string ForceCommandResult(const std::string& CMD);
  // The value stored under `data` in the calling thread's session ("" outside a session).
  std::string GetSessionData(const std::string& data) const;

  // Offers every server class without configuring anything (what a start offers before its
  // "[DROPCLASS]" section; for the API description of `velmora01 openapi`).
  void OfferEveryClass() { RegisterClasses(); }

  // One tick of the command timer (the main loop calls it once a second while enabled).
  void tmServerTimer();
  bool TimerEnabled() const { return tmServerEnabled_.load(); }
  // True from a successful SetConfiguration until the next one begins (any thread).
  bool Configured() const { return configured_.load(); }

  // Appends a command to SERVER_COMMAND_LIST (any thread).
  void QueueCommand(const std::string& command);
  std::vector<std::string> QueuedCommands() const;

  // The HTTP server (DSServer1): its transport settings, sessions and server classes.
  http::HttpServer& DSServer1() override { return http_; }

  // The modules the server was built on.
  central::TRestPadrao& Rest() { return rest_; }
  database::TConexaoPadrao& Conexao() override { return conexao_; }
  bool CloseSessionAfterInvocation() const override { return CloseSessionAfterInvocationActive; }
  bool CloseOnlyDuplicatedSessions() const override { return CloseSessionAfterInvocationSingle; }

  // ROLES: the accounts that may log in, {"role","user","password"} in order. Replaced as a
  // whole by SetConfiguration; readers keep the snapshot they took.
  std::shared_ptr<const boost::json::array> Roles() const;

  // The configuration fetched online (to store as the local copy) and the local copy in use.
  boost::json::object CfgBackup() const;
  std::optional<boost::json::object> CfgOffline() const;
  void SetCfgOffline(std::optional<boost::json::object> cfg);

  // Fields (texts written by SetConfiguration before the server starts; read afterwards).
  std::string SERVER_NAME, SERVER_APP, SERVER_CNPJ, SERVER_TYPE, SERVER_URL, SERVER_IP;
  std::string SERVER_OPTIONS, SERVER_OPTIONS_CLI;
  std::atomic<util::TDateTime> SERVER_STARTTIME{0.0};
  std::atomic<bool> PAUSED{false};
  std::atomic<bool> NoAuthGivesUserRole{false};
  std::atomic<bool> CloseSessionAfterInvocationActive{true};
  std::atomic<bool> CloseSessionAfterInvocationSingle{false};
  // Recorded from the configuration (channel_queue_size, channel_timeout); the transport has
  // no channels, so they change nothing.
  std::atomic<int32_t> ChannelQueueSize{0};
  std::atomic<int32_t> ChannelResponseTimeout{0};
  // FORCECLOSEALL's pause between its two rounds of ending sessions.
  std::chrono::milliseconds ForceCloseAllPause{2000};

  // The run-time switches, owned here: set from the configuration and by the log commands, read
  // by the logger (the service object installs them), the connection module's operations (the
  // container hands them to the module it is built on) and the methods.
  core::TServerSwitches Switches;

  // The installation's identity (the central-service module's).
  const core::TServerIdentity& Identidade() const override;

  // The web-method schedule the configuration's [CONFIGWEB] section sets: the service timer's,
  // once the service object has handed it over (UsaAgendaWeb), until then one of the
  // container's own. The schedule must outlive the container or be handed back (nullptr).
  core::TWebSchedule& AgendaWeb() { return *agendaWeb_.load(); }
  void UsaAgendaWeb(core::TWebSchedule* agenda) {
    agendaWeb_.store(agenda ? agenda : &agendaPropria_);
  }

  // The configuration dump of the running server (GETCONFIG, GetConfig).
  std::string TextoConfiguracao() override;

 protected:
  // Commands a descendant adds to the executor (called with every command the table did not
  // end with a reconfiguration); the container gives it no body.
  virtual void ExecutaComandoExtra(const std::string& /*command*/) {}
  // Registers the server classes (TFacadePadrao here; descendants call this and add theirs).
  // SetConfiguration calls it before every start, so each configuration begins with every
  // class offered and withdraws what its "[DROPCLASS]" section names.
  virtual void RegisterClasses();
  // Runs one server command (main thread only): the first entry of the command table whose
  // name it matches, then the extension. Errors of the table's actions propagate.
  void ExecutaComando(const std::string& command);

 private:
  friend class ServerPadraoHooks;
  struct EntradaComando;
  static const EntradaComando kComandos[];
  void Configure(bool useCfgOffline);
  void CarregaServerConfig();
  void CarregaServerRoles();
  void CarregaDropClass();
  void AdicionaRole(boost::json::array& roles, const std::string& role, const std::string& user,
                    const std::string& password);
  void ApplyOptionSections();
  std::string ServerAddress(const std::string& host, uint16_t port) const;
  boost::json::array FetchCentral(const std::string& function);
  // The configuration's context texts as sent (SERVER_URL is built from them).
  std::string configuredContext_, configuredRestContext_;

 protected:
  central::TRestPadrao& rest_;
  database::TConexaoPadrao& conexao_;
  const core::TServerSwitches* chavesAnteriores_ = nullptr;  // the module's, put back at the end
  core::TWebSchedule agendaPropria_;
  std::atomic<core::TWebSchedule*> agendaWeb_{&agendaPropria_};
  http::HttpServer http_;
  std::atomic<bool> tmServerEnabled_{false};
  std::atomic<bool> configured_{false};
  // The implementation keeps ROLES, the queue and the configuration objects privately.
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace velmora::app
