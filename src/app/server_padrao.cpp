#include "app/server_padrao.h"

#include "app/request_hooks.h"
#include "app/server_state.h"
#include "central/rest_padrao.h"
#include "core/clock.h"
#include "database/conexao_padrao.h"
#include "http/session_manager.h"
#include "logging/log.h"
#include "methods/facade_padrao.h"

namespace velmora::app {

using namespace velmora::util;
using namespace velmora::core;
using namespace velmora::logging;
using namespace velmora::http;
using namespace velmora::methods;
using namespace velmora::central;
using namespace velmora::database;

namespace {

// The address of the caller the current worker thread serves, for the per-caller log copies.
std::string CurrentCallerAddress() {
  const auto session = SessionManager::Current();
  return session ? session->GetData("RemoteIP") : std::string();
}

}  // namespace

TServerPadrao::TServerPadrao(TRestPadrao& rest, TConexaoPadrao& conexao)
    : rest_(rest), conexao_(conexao), state_(std::make_unique<State>()) {
  SERVER_STARTTIME = Now();
  state_->hooks = std::make_shared<ServerPadraoHooks>(*this);
  http_.SetHooks(state_->hooks);
  SetCurrentCallerAddressProvider(&CurrentCallerAddress);
  chavesAnteriores_ = conexao_.UsaChaves(&Switches);
}

TServerPadrao::~TServerPadrao() {
  tmServerEnabled_ = false;
  http_.Stop();
  SetCurrentCallerAddressProvider(nullptr);
  conexao_.UsaChaves(chavesAnteriores_);
}

const TServerIdentity& TServerPadrao::Identidade() const { return rest_.Identidade(); }

std::string TServerPadrao::TextoConfiguracao() {
  const TWebSchedule& agenda = AgendaWeb();
  return logging::TextoConfiguracao({.identidade = rest_.Identidade(),
                                     .chaves = Switches,
                                     .webTempo = agenda.Tempo.load(),
                                     .webLiveInterval = agenda.LiveInterval.load(),
                                     .webUsarWebMethods = agenda.UsarWebMethods.load(),
                                     .restTimeout = rest_.Timeout.load(),
                                     .restRetry = rest_.Retry.load()});
}

std::string TServerPadrao::GetSessionData(const std::string& data) const {
  const auto session = SessionManager::Current();
  return session ? session->GetData(data) : std::string();
}

std::shared_ptr<const boost::json::array> TServerPadrao::Roles() const {
  std::lock_guard lock(state_->rolesMutex);
  return state_->roles;
}

boost::json::object TServerPadrao::CfgBackup() const {
  std::lock_guard lock(state_->cfgMutex);
  return state_->cfgBackup;
}

std::optional<boost::json::object> TServerPadrao::CfgOffline() const {
  std::lock_guard lock(state_->cfgMutex);
  return state_->cfgOffline;
}

void TServerPadrao::SetCfgOffline(std::optional<boost::json::object> cfg) {
  std::lock_guard lock(state_->cfgMutex);
  state_->cfgOffline = std::move(cfg);
}

void TServerPadrao::QueueCommand(const std::string& command) {
  std::lock_guard lock(state_->queueMutex);
  state_->queue.push_back(command);
}

std::vector<std::string> TServerPadrao::QueuedCommands() const {
  std::lock_guard lock(state_->queueMutex);
  return {state_->queue.begin(), state_->queue.end()};
}

void TServerPadrao::RegisterClasses() {
  http_.Classes().Register(MakeFacadePadraoClass(kFacadePadrao, *this));
}

}  // namespace velmora::app
