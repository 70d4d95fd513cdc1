#include "central/rest_padrao.h"

#include <algorithm>
#include <chrono>
#include <stdexcept>

#include "central/central_metrics.h"
#include "central/http_transfer.h"
#include "central/rest_envelope.h"
#include "core/clock.h"
#include "core/server_info.h"
#include "logging/log.h"
#include "util/json_values.h"
#include "util/text.h"

namespace velmora::central {

using namespace velmora::util;
using namespace velmora::core;
using namespace velmora::logging;
using namespace velmora::database;

namespace {

constexpr const char* kAcceptPadrao = "application/json, text/plain; q=0.9, text/html;q=0.8,";
constexpr const char* kAcceptCharsetPadrao = "UTF-8, *;q=0.8";
constexpr const char* kAcceptCabecalho = "application/json;q=0.9,text/plain;q=0.9,text/html";
constexpr const char* kAcceptCharsetCabecalho = "UTF-8";

constexpr int kEsperaRetryMs = 1000;
constexpr int kPassoEsperaMs = 100;
constexpr int kEsperaGenerico = 10000;
constexpr long kConexaoRequisicaoAvulsaMs = 30000;
constexpr long kRespostaRequisicaoAvulsaMs = 60000;
constexpr const char* kTextoParada = "chamada interrompida pela parada do serviço";

bool ContainsCI(std::string_view text, std::string_view part) {
  return FindIgnoreCase(text, part) != std::string_view::npos;
}

// Puts "http://" before a URL without a scheme and removes one trailing "/".
std::string NormalizaURL(std::string url) {
  if (!url.starts_with("http://") && !url.starts_with("https://")) url = "http://" + url;
  if (url.ends_with('/')) url.pop_back();
  return url;
}

std::string SemBarraFinal(std::string text) {
  if (text.ends_with('/')) text.pop_back();
  return text;
}

// Header lines of a header object: one header from {"key":..., "value":...} when both are
// non-empty, otherwise one per member.
HeaderList CabecalhosDoObjeto(const boost::json::object& header, bool keyValueForm) {
  HeaderList headers;
  if (keyValueForm) {
    const std::string key = JSONTexto(header.if_contains("key"));
    const std::string value = JSONTexto(header.if_contains("value"));
    if (!key.empty() && !value.empty()) {
      headers.emplace_back(key, value);
      return headers;
    }
  }
  for (const auto& member : header) {
    headers.emplace_back(std::string(member.key()), JSONTexto(&member.value()));
  }
  return headers;
}

// The caller's header object replaces the engine's headers (and its authentication);
// without one the call authenticates with the user and password given.
template <typename Chamada>
void DefineCredenciais(Chamada& chamada, const boost::json::object* joHeader,
                       const std::string& username, const std::string& password) {
  if (joHeader != nullptr) {
    chamada.ownHeaders = true;
    chamada.headers = CabecalhosDoObjeto(*joHeader, true);
  } else {
    chamada.basicAuth = true;
    chamada.user = username;
    chamada.password = password;
  }
}

void AppendFormEncoded(std::string& out, std::string_view part) {
  static constexpr const char* kHex = "0123456789ABCDEF";
  for (const char byte : part) {
    const auto c = static_cast<unsigned char>(byte);
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
        c == '_' || c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
}

// application/x-www-form-urlencoded text of an object's members.
std::string FormularioURL(const boost::json::object& fields) {
  std::string out;
  for (const auto& member : fields) {
    if (!out.empty()) out += '&';
    AppendFormEncoded(out, member.key());
    out += '=';
    AppendFormEncoded(out, JSONTexto(&member.value()));
  }
  return out;
}

}  // namespace

TRestPadrao::TRestPadrao(const TServerIdentity& identidade)
    : QN_URL(kQN_URL_Padrao),
      QN_URL_JSON(kQN_URL_JSON_Padrao),
      identidade_(identidade),
      transfer_(std::make_unique<HttpTransfer>()) {}

TRestPadrao::~TRestPadrao() = default;

void TRestPadrao::StopCalls() {
  {
    std::lock_guard lock(engineMutex_);
    stopping_ = true;
  }
  engineFree_.notify_all();
}

bool TRestPadrao::PausaAtePararem(std::chrono::milliseconds pause) {
  std::unique_lock lock(engineMutex_);
  return WaitForSteady(lock, engineFree_, pause, [this] { return stopping_.load(); });
}

boost::json::array TRestPadrao::EnvelopeParada(const Chamada& chamada) const {
  return EnvelopeTexto("error: (" + chamada.function + ") REST request failed: " + kTextoParada +
                       "|");
}

bool TRestPadrao::Ocupa(int waiting) {
  std::unique_lock lock(engineMutex_);
  if (stopping_) return false;
  if (!busy_) {
    busy_ = true;
    return true;
  }
  const int steps = waiting / kPassoEsperaMs;
  if (steps <= 0) return false;
  const SteadyTime deadline = SteadyNow() + std::chrono::milliseconds(steps * kPassoEsperaMs);
  ++waiters_;
  const bool freed = WaitUntilSteady(lock, engineFree_, deadline,
                                     [this] { return !busy_.load() || stopping_.load(); });
  --waiters_;
  if (!freed || stopping_) return false;
  busy_ = true;
  return true;
}

void TRestPadrao::Libera() {
  {
    std::lock_guard lock(engineMutex_);
    busy_ = false;
  }
  engineFree_.notify_all();
}

EnvioCentral TRestPadrao::Executa(const Chamada& chamada, int waiting, int pRetry) {
  int retriesLeft = pRetry >= 0 ? pRetry : std::max(Retry.load(), 0);
  for (;;) {
    EnvioCentral result = ExecutaUmaVez(chamada, waiting);
    if (retriesLeft <= 0 || stopping_ ||
        !ContainsCI(boost::json::serialize(result.envelope), "REST Request Failed:")) {
      return result;
    }
    // The engine is free during the pause; the retry takes it again like a new call.
    if (PausaAtePararem(std::chrono::milliseconds(kEsperaRetryMs))) return result;
    --retriesLeft;
  }
}

EnvioCentral TRestPadrao::ExecutaUmaVez(const Chamada& chamada, int waiting) {
  // A busy engine gives the empty envelope; a stopped one the failure, never taken for an answer.
  if (!Ocupa(waiting)) return {stopping_ ? EnvelopeParada(chamada) : boost::json::array{}, false};
  struct Liberacao {
    TRestPadrao* rest;
    ~Liberacao() { rest->Libera(); }
  } liberacao{this};

  HttpRequest request;
  request.url = chamada.target;
  request.method = chamada.method;
  request.hasBody = chamada.hasBody;
  request.body = chamada.body;
  request.headerLines.push_back(std::string("Accept: ") +
                                (chamada.ownHeaders ? kAcceptCabecalho : kAcceptPadrao));
  request.headerLines.push_back(std::string("Accept-Charset: ") + (chamada.ownHeaders
                                                                       ? kAcceptCharsetCabecalho
                                                                       : kAcceptCharsetPadrao));
  if (chamada.hasBody) request.headerLines.push_back("Content-Type: " + chamada.contentType);
  for (const auto& [name, value] : chamada.headers)
    request.headerLines.push_back(name + ": " + value);
  // No authentication header at all when there is nothing to authenticate with.
  request.basicAuth = chamada.basicAuth && !(chamada.user.empty() && chamada.password.empty());
  request.user = chamada.user;
  request.password = chamada.password;
  request.userAgent = identidade_.AgentUser;
  request.caFile = CAFile.get();
  request.connectTo = chamada.connectTo;
  int timeout = Timeout.load();
  if (chamada.pTimeout > 0) timeout = chamada.pTimeout;
  if (timeout <= 0) timeout = kTimeoutPadrao;
  request.connectTimeoutMs = timeout;
  request.totalTimeoutMs = timeout;
  request.abort = &stopping_;

  HttpResult answer = transfer_->Perform(request);
  CentralMetrics& counters = CentralCounters();
  counters.calls.Add();
  if (!answer.ok || answer.status >= 400) {
    counters.failures.Add();
    counters.lastFailure.store(Now());
  } else {
    counters.lastSuccess.store(Now());
  }
  const bool entregue = answer.ok && answer.status >= 200 && answer.status < 300;
  if (answer.aborted) return {EnvelopeParada(chamada), entregue};
  if (!answer.ok) {
    // "error: (" function ") " message "|" what arrived before the failure.
    return {EnvelopeTexto("error: (" + chamada.function + ") REST request failed: " + answer.error +
                          "|" + answer.body),
            entregue};
  }
  if (answer.body.empty()) {
    // Nothing came back: the engine stays held for waiting / 200 steps of 100 ms before it
    // answers with the empty envelope.
    const int steps = waiting / 200;
    if (steps > 0) PausaAtePararem(std::chrono::milliseconds(steps * kPassoEsperaMs));
    return {boost::json::array{}, entregue};
  }
  return {EnvelopeResposta(answer.body), entregue};
}

TRestPadrao::Chamada TRestPadrao::ChamadaCaminho(const std::string& URL, const std::string& funcao,
                                                 const std::vector<std::string>& params,
                                                 const std::string& username,
                                                 const std::string& password,
                                                 const boost::json::object* joHeader,
                                                 int pTimeout) {
  Chamada chamada;
  chamada.function = SemBarraFinal(funcao);
  chamada.target = NormalizaURL(URL) + "/" + chamada.function + "/";
  for (size_t i = 0; i < params.size(); ++i) {
    if (i > 0) chamada.target += "/";
    chamada.target += params[i];
  }
  chamada.method = "GET";
  DefineCredenciais(chamada, joHeader, username, password);
  chamada.pTimeout = pTimeout;
  return chamada;
}

boost::json::array TRestPadrao::ExecutaComandoRest(
    const std::string& URL, const std::string& funcao, const std::vector<std::string>& params,
    const std::string& username, const std::string& password, int waiting,
    const boost::json::object* joHeader, int pTimeout, int pRetry) {
  return Executa(ChamadaCaminho(URL, funcao, params, username, password, joHeader, pTimeout),
                 waiting, pRetry)
      .envelope;
}

TRestPadrao::Chamada TRestPadrao::ChamadaCorpo(const std::string& URL, const std::string& funcao,
                                               const boost::json::value* params,
                                               const std::string& username,
                                               const std::string& password,
                                               const boost::json::object* joHeader, int pTimeout,
                                               const std::string& pMethod) {
  Chamada chamada;
  chamada.function = SemBarraFinal(funcao);
  chamada.target = NormalizaURL(URL) + "/" + chamada.function + "/";
  const std::string method = AsciiUpperCopy(pMethod);
  if (method == "PUT" || method == "DELETE") {
    chamada.method = method;
  } else if (method == "GET" && joHeader != nullptr) {
    chamada.method = "GET";
  } else {
    chamada.method = "POST";
  }
  if (params != nullptr) {
    chamada.hasBody = true;
    chamada.body = boost::json::serialize(*params);
    chamada.contentType = "application/json";
  }
  DefineCredenciais(chamada, joHeader, username, password);
  chamada.pTimeout = pTimeout;
  return chamada;
}

boost::json::array TRestPadrao::ExecutaComandoRest(
    const std::string& URL, const std::string& funcao, const boost::json::value* params,
    const std::string& username, const std::string& password, int waiting,
    const boost::json::object* joHeader, int pTimeout, int pRetry, const std::string& pMethod) {
  return Executa(ChamadaCorpo(URL, funcao, params, username, password, joHeader, pTimeout, pMethod),
                 waiting, pRetry)
      .envelope;
}

boost::json::array TRestPadrao::ExecutaComandoRest(int pMETHOD, const std::string& pURL,
                                                   const boost::json::object* pHEADER,
                                                   const boost::json::value* pBODY,
                                                   const std::string& pBODY_TYPE, int pTIMEOUT,
                                                   int pRETRY) {
  Chamada chamada;
  chamada.target = NormalizaURL(pURL);
  chamada.function = chamada.target;
  switch (pMETHOD) {
    case 1:
      chamada.method = "POST";
      break;
    case 2:
      chamada.method = "PUT";
      break;
    case 3:
      chamada.method = "DELETE";
      break;
    case 4:
      chamada.method = "PATCH";
      break;
    default:
      chamada.method = "GET";
      break;
  }
  if (pHEADER != nullptr) {
    chamada.ownHeaders = true;
    chamada.headers = CabecalhosDoObjeto(*pHEADER, false);
  }
  if (pBODY != nullptr) {
    chamada.hasBody = true;
    if (pBODY_TYPE == "XML") {
      chamada.contentType = "application/xml";
    } else if (pBODY_TYPE == "URLENCODED") {
      chamada.contentType = "application/x-www-form-urlencoded";
    } else if (pBODY_TYPE == "TEXT_PLAIN") {
      chamada.contentType = "text/plain";
    } else {
      chamada.contentType = "application/json";
    }
    if (pBODY_TYPE == "URLENCODED" && pBODY->is_object()) {
      chamada.body = FormularioURL(pBODY->as_object());
    } else {
      chamada.body = boost::json::serialize(*pBODY);
    }
  }
  chamada.pTimeout = pTIMEOUT;
  return Executa(chamada, kEsperaGenerico, pRETRY).envelope;
}

std::string TRestPadrao::ExecuteRestRequest(const std::string& AURL, const std::string& AMethod,
                                            const std::string& AParams,
                                            const HeaderList& AHeaders) {
  const std::string method = AsciiUpperCopy(AMethod);
  if (method != "GET" && method != "POST" && method != "PUT" && method != "DELETE") {
    throw std::runtime_error("Método HTTP não suportado: " + AMethod);
  }
  HttpRequest request;
  request.url = AURL;
  request.method = method;
  request.caFile = CAFile.get();
  // Only POST and PUT carry a body; GET and DELETE go without one whatever AParams holds.
  if ((method == "POST" || method == "PUT") && !AParams.empty()) {
    request.hasBody = true;
    request.body = AParams;
  }
  if (AHeaders.empty()) {
    request.headerLines.push_back("Content-Type: application/x-www-form-urlencoded");
  }
  for (const auto& [name, value] : AHeaders) request.headerLines.push_back(name + ": " + value);
  request.userAgent = identidade_.AgentUser;
  request.connectTimeoutMs = kConexaoRequisicaoAvulsaMs;
  request.totalTimeoutMs = kConexaoRequisicaoAvulsaMs + kRespostaRequisicaoAvulsaMs;
  request.abort = &stopping_;

  HttpTransfer transfer;
  HttpResult answer = transfer.Perform(request);
  if (answer.aborted) throw std::runtime_error(std::string("REST request failed: ") + kTextoParada);
  if (!answer.ok) throw std::runtime_error("REST request failed: " + answer.error);
  if (answer.status >= 300) {
    throw std::runtime_error("Erro HTTP " + std::to_string(answer.status) + ": " + answer.reason);
  }
  return answer.body;
}

}  // namespace velmora::central
