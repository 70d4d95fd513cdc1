// SetConfiguration: the server's settings, options and accounts from the central service (or
// the local copy), then the start and the self-test.
#include <stdexcept>

#include "app/server_padrao.h"
#include "app/server_state.h"
#include "central/rest_padrao.h"
#include "core/clock.h"
#include "core/server_info.h"
#include "logging/log.h"
#include "util/cipher.h"
#include "util/json_section.h"
#include "util/json_values.h"
#include "util/text.h"

namespace velmora::app {

using namespace velmora::util;
using namespace velmora::core;
using namespace velmora::logging;
using namespace velmora::central;
using namespace velmora::http;
using namespace velmora::methods;
using namespace velmora::database;

namespace json = boost::json;

namespace {

constexpr int kCentralWait = 10000;  // ms the configuration waits for the central engine

// Null means the key is absent, which lets callers keep a current value instead of overwriting it
// with an empty one.
const json::value* Member(const json::object& o, std::string_view name) {
  return o.if_contains(name);
}

std::string Text(const json::object& o, std::string_view name) {
  return JSONTexto(Member(o, name));
}

bool IsSim(const json::object& o, std::string_view name) {
  return UpperText(Text(o, name)) == "SIM";
}

// The transport keeps each path part without a leading "/" and with a trailing one.
std::string PathPart(std::string text) {
  while (!text.empty() && text.front() == '/') text.erase(0, 1);
  // A text of slashes alone ends empty and gets no trailing one, so an unset context adds nothing
  // to the path; "/api" becomes "api/".
  if (!text.empty() && text.back() != '/') text += '/';
  return text;
}

json::object Section(const std::string& options, std::string_view marker) {
  auto v = ExtraiJSON(options, marker, "object");
  if (v && v->is_object()) return std::move(v->get_object());
  return {};
}

void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
  if (from.empty()) return;
  // The search resumes after the inserted text, so a `to` that contains `from` cannot loop for
  // ever.
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

}  // namespace

void TServerPadrao::SetConfiguration(bool useCfgOffline) {
  try {
    Configure(useCfgOffline);
  } catch (const std::exception& e) {
    tmServerEnabled_ = false;
    const std::string message = std::string("Erro ao configurar Servidor[0]: ") + e.what();
    GravaLog(message);
    throw std::runtime_error(message);
  }
}

// Rebuilds the server step by step: stop, clear, load settings, load accounts, queue class drops,
// start, self-test. The order matters, because the options name the drops, and the accounts and
// classes must be in place before the listener opens. configured_ falls first and rises only after
// the self-test, so a throw at any stage leaves it false.
void TServerPadrao::Configure(bool useCfgOffline) {
  configured_ = false;
  tmServerEnabled_ = false;
  http_.Stop();

  const TServerIdentity& identidade = rest_.Identidade();
  SERVER_NAME = identidade.Appname;
  SERVER_APP = identidade.SiglaApp;
  SERVER_CNPJ = identidade.CNPJ;
  SERVER_STARTTIME = Now();
  SERVER_TYPE.clear();
  {
    // Queue and generation change under one lock, so a thread holding it never sees the new number
    // with the old commands.
    std::lock_guard lock(state_->queueMutex);
    state_->queue.clear();
    ++state_->generation;
  }
  SERVER_OPTIONS.clear();
  SERVER_OPTIONS_CLI.clear();

  {
    std::lock_guard lock(state_->cfgMutex);
    state_->cfgBackup = json::object();
    // An offline copy survives only when this run is told to use it; both loaders take it, when
    // present, in place of the central service.
    if (!useCfgOffline) state_->cfgOffline.reset();
  }

  if (SERVER_CNPJ.empty() || SERVER_APP.empty())
    throw std::runtime_error("Servidor e CNPJ não definidos.");

  try {
    CarregaServerConfig();
  } catch (const std::exception& e) {
    throw std::runtime_error(std::string("Erro ao configurar Servidor[1]: ") + e.what());
  }
  try {
    CarregaServerRoles();
  } catch (const std::exception& e) {
    throw std::runtime_error(std::string("Erro ao configurar Servidor[2]: ") + e.what());
  }
  try {
    // Runs after the queue was cleared and the options were read; any earlier, its commands would
    // be wiped or not yet known.
    CarregaDropClass();
  } catch (const std::exception&) {
    // A malformed section withdraws nothing more.
  }

  // Sessions opened under the former accounts end before the listener opens again.
  http_.Sessions().TerminateAll();
  RegisterClasses();
  http_.Start();

  // Port 0 lets the system choose; the address then names the port actually listened on.
  if (http_.Settings().port == 0) SERVER_URL = ServerAddress(SERVER_IP, http_.Port());

  // Holding the snapshot keeps `first` valid. The first account is the self-test's login; if that
  // entry is not an object, both texts stay empty.
  const auto roles = Roles();
  std::string user, password;
  if (!roles->empty()) {
    if (const auto* first = roles->front().if_object()) {
      user = Text(*first, "user");
      password = Text(*first, "password");
    }
  }
  // The self-test reaches this process on the loopback address. Over TLS the certificate names the
  // configured host, so the URL keeps that name (sent as SNI and verified) and only this call's
  // connection is pointed at 127.0.0.1.
  std::string address = SERVER_URL;
  std::string connectTo;
  if (http_.Settings().Tls()) {
    const std::string port = std::to_string(http_.Port());
    connectTo = SERVER_IP + ":" + port + ":127.0.0.1:" + port;
  } else {
    ReplaceAll(address, SERVER_IP, "127.0.0.1");
  }
  address += "TFacadePadrao/";
  if (!rest_.ServerOnline(address, user, password, connectTo)) {
    throw std::runtime_error("Servidor não está online!");
  }

  tmServerEnabled_ = true;
  configured_ = true;
  GravaLog("Servidor configurado e inicializado.");
}

// Both loaders call through here, so they name the installation alike: application code first,
// then CNPJ.
json::array TServerPadrao::FetchCentral(const std::string& function) {
  const json::value body(json::object{{"par1", SERVER_APP}, {"par2", SERVER_CNPJ}});
  return rest_.ExecutaComandoRest(rest_.QN_URL_JSON.get(), function, &body, "", "", kCentralWait,
                                  nullptr, 0, -1, "POST");
}

void TServerPadrao::CarregaServerConfig() {
  json::array config;
  // A local copy without a "serverconfig" array leaves `config` empty and fails at the common
  // check below.
  if (const auto offline = CfgOffline()) {
    GravaLog("Usando configurações locais.");
    if (const auto* v = offline->if_contains("serverconfig"); v && v->is_array())
      config = v->get_array();
  } else {
    config = FetchCentral("serverconfig");
    if (!TRestPadrao::IsValidResponse(config))
      throw std::runtime_error("Falha ao buscar configurações da nuvem.");
    // Only a valid answer enters the backup, and the lock is taken after the network call so that
    // no thread waits on the network for it.
    std::lock_guard lock(state_->cfgMutex);
    state_->cfgBackup["serverconfig"] = config;
  }
  if (config.empty()) throw std::runtime_error("Configurações não encontradas!");

  const json::object& c = config.front().as_object();
  // Starts from the current settings, so fields not set here, such as the mount, keep their
  // values.
  HttpSettings settings = http_.Settings();
  const int32_t port = JSONInteiro(Member(c, "port"));
  // Checked before narrowing: 70000 cast to uint16_t would silently become 4464. Port 0 passes and
  // is resolved after the start.
  if (port < 0 || port > 65535) throw std::runtime_error("Porta inválida: " + std::to_string(port));
  settings.port = static_cast<uint16_t>(port);
  configuredContext_ = Text(c, "context");
  configuredRestContext_ = Text(c, "restcontext");
  settings.ds_context = PathPart(configuredContext_);
  settings.rest_context = PathPart(configuredRestContext_);
  const std::string hostname = Text(c, "hostname");
  settings.session_timeout = JSONInteiro(Member(c, "session_timeout"));
  ChannelQueueSize = JSONInteiro(Member(c, "channel_queue_size"));
  ChannelResponseTimeout = JSONInteiro(Member(c, "channel_timeout"));
  SERVER_TYPE = Text(c, "flg_type");
  // Configure emptied both option texts, so an absent key leaves them empty rather than keeping
  // the former options.
  if (Member(c, "SOptions")) SERVER_OPTIONS = Text(c, "SOptions");
  if (Member(c, "COptions")) SERVER_OPTIONS_CLI = Text(c, "COptions");
  // Must come before ServerAddress, which reads the scheme and the mount back from http_.
  http_.SetSettings(settings);

  if (hostname.empty()) throw std::runtime_error("Configurações não encontradas!");
  SERVER_IP = hostname;
  SERVER_URL = ServerAddress(hostname, settings.port);

  ApplyOptionSections();
}

// The scheme follows the transport (https once a certificate is configured) and the path
// includes the installation's mount, so the self-test reaches the listener as any client would.
std::string TServerPadrao::ServerAddress(const std::string& host, uint16_t port) const {
  const HttpSettings settings = http_.Settings();
  return std::string(settings.Tls() ? "https://" : "http://") + host + ":" + std::to_string(port) +
         "/" + settings.mount + configuredContext_ + configuredRestContext_;
}

void TServerPadrao::ApplyOptionSections() {
  // SERVER_OPTIONS_CLI comes second and wins: a Timeout of 30 in the first text and 60 in the
  // second gives 60. A key found in neither keeps the value already set, even one from an earlier
  // configuration.
  const std::string* sources[] = {&SERVER_OPTIONS, &SERVER_OPTIONS_CLI};
  for (const auto* source : sources) {
    const json::object web = Section(*source, "[CONFIGWEB]");
    TWebSchedule& agenda = AgendaWeb();
    if (Member(web, "Tempo")) agenda.Tempo = JSONInteiro(Member(web, "Tempo"));
    if (Member(web, "LiveInterval")) agenda.LiveInterval = JSONInteiro(Member(web, "LiveInterval"));
    if (Member(web, "UsarWebMethods")) agenda.UsarWebMethods = IsSim(web, "UsarWebMethods");
  }
  for (const auto* source : sources) {
    const json::object config = Section(*source, "[CONFIG]");
    if (Member(config, "LogExtenso")) Switches.LogExtenso = IsSim(config, "LogExtenso");
    if (Member(config, "Weblog")) Switches.Weblog = IsSim(config, "Weblog");
    if (Member(config, "LogThreshold"))
      Switches.LogThreshold = JSONInteiro(Member(config, "LogThreshold"));
  }
  for (const auto* source : sources) {
    const json::object rest = Section(*source, "[REST]");
    if (Member(rest, "Timeout")) rest_.Timeout = JSONInteiro(Member(rest, "Timeout"));
    if (Member(rest, "Retry")) rest_.Retry = JSONInteiro(Member(rest, "Retry"));
    if (Member(rest, "HostOverride")) rest_.HostOverride = Text(rest, "HostOverride");
  }
}

void TServerPadrao::AdicionaRole(json::array& roles, const std::string& role,
                                 const std::string& user, const std::string& password) {
  // RolesFor and the self-test look these three keys up by name, so the spelling must match
  // theirs.
  roles.push_back(json::object{{"role", role}, {"user", user}, {"password", password}});
}

void TServerPadrao::CarregaServerRoles() {
  json::array roles;
  // ROLES is empty until this configuration's accounts are complete (the server is stopped).
  {
    std::lock_guard lock(state_->rolesMutex);
    // Replacing the pointer rather than the array lets a reader that holds the old snapshot finish
    // with it.
    state_->roles = std::make_shared<const json::array>();
  }
  try {
    json::array source;
    if (const auto offline = CfgOffline()) {
      GravaLog("Usando credenciais locais.");
      if (const auto* v = offline->if_contains("serverroles"); v && v->is_array())
        source = v->get_array();
    } else {
      source = FetchCentral("serverroles");
      if (TRestPadrao::IsValidResponse(source)) {
        std::lock_guard lock(state_->cfgMutex);
        state_->cfgBackup["serverroles"] = source;
      } else {
        GravaLog("Falha ao buscar credenciais na nuvem.");
        // An empty source adds no account, so the check after the try reports the failure.
        source.clear();
      }
    }
    for (const auto& entry : source) {
      const json::object& o = entry.as_object();
      const std::string role = Text(o, "rolename");
      std::string password = Text(o, "password");
      const std::string cripto = Text(o, "flg_cripto");
      // The role name serves as the key. "C" has the password deciphered, "D" has it enciphered,
      // and any other value leaves the text as received.
      if (cripto == "C")
        password = Decifra(password, role);
      else if (cripto == "D")
        password = Cifra(password, role);
      AdicionaRole(roles, role, Text(o, "username"), password);
    }
  } catch (const std::exception&) {
    // What was read so far counts; an empty list fails below.
  }
  if (roles.empty()) throw std::runtime_error("Autenticações não encontradas!");
  // The finished list is published in one swap; a throw above leaves the empty one in place.
  std::lock_guard lock(state_->rolesMutex);
  state_->roles = std::make_shared<const json::array>(std::move(roles));
}

void TServerPadrao::CarregaDropClass() {
  for (const std::string* source : {&SERVER_OPTIONS, &SERVER_OPTIONS_CLI}) {
    const json::object drops = Section(*source, "[DROPCLASS]");
    // Only the member's value counts: {"a": "TVendas"} queues "DROPCLASS_TVendas". If the second
    // text throws, commands from the first stay queued.
    for (const auto& member : drops) QueueCommand("DROPCLASS_" + JSONTexto(&member.value()));
  }
}

}  // namespace velmora::app
