#pragma once
// The central-service module: the one engine through which every call to the maker's central
// web service goes (configuration, roles, web methods, version reports, log lines), and the
// operations that speak to that service.
//
// Every call answers with a result envelope: a JSON array that belongs to the caller, read with
// GetResult and checked with IsValidResponse. No call raises to its caller (ExecuteRestRequest
// excepted): transport failures come back inside the envelope as an "error: (...)" text.
//
// Threads: any thread may call. The engine serves one call at a time; a caller that finds it
// busy waits up to `waiting` ms (in whole 100 ms steps) and then gets an empty envelope. The
// settings (Timeout, Retry and the texts) may be changed from any thread at any time; a call
// reads them once, when it starts.
//
// Stop: StopCalls (the service's stop) ends the call in progress within a fraction of a second,
// whatever its time-out, and every later call (retries and callers waiting for the engine
// included) fails at once without reaching the network. Such a call answers with the error
// envelope "error: (<function>) REST request failed: chamada interrompida pela parada do
// serviço|": a failure like any transport failure, never an empty or valid envelope.
#include <atomic>
#include <boost/json.hpp>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "central/guarded_text.h"
#include "core/server_info.h"
#include "util/datetime.h"

namespace velmora::central {
class HttpTransfer;
struct HttpRequest;

// What a call to the central service came back with: its envelope, and whether the answer
// reached the service (the request went out and came back with a 2xx status). A busy engine and
// a failed transport both give an empty or error envelope that alone cannot be told from an
// accepted "[]".
struct EnvioCentral {
  boost::json::array envelope;
  bool entregue = false;
};

// The built-in base URLs of the central service; "Velmora01.ini" ([CONFIG] QN_URL and
// QN_URL_JSON) replaces them at start-up.
inline constexpr const char* kQN_URL_Padrao =
    "https://central.palvo.com.br/velmora/getdadosfuncao/";
inline constexpr const char* kQN_URL_JSON_Padrao =
    "https://central.palvo.com.br/velmora/getdadosjson/";

// Used when neither the module's Timeout nor the call's is above 0: a call is never unbounded.
inline constexpr int32_t kTimeoutPadrao = 30000;

using HeaderList = std::vector<std::pair<std::string, std::string>>;

class TRestPadrao {
 public:
  // Sets the defaults (QN_URL, QN_URL_JSON, Timeout 30000, Retry 1). `identidade` (CNPJ,
  // SiglaApp, VerApp, AgentUser of every call) belongs to the service object, which fills it
  // during start-up; it must outlive the module.
  explicit TRestPadrao(const core::TServerIdentity& identidade);
  virtual ~TRestPadrao();
  TRestPadrao(const TRestPadrao&) = delete;

  // The installation this module speaks for.
  const core::TServerIdentity& Identidade() const { return identidade_; }
  TRestPadrao& operator=(const TRestPadrao&) = delete;

  // Default request time-out in ms (a call's pTimeout above 0 replaces it).
  std::atomic<int32_t> Timeout{30000};
  // Default number of retries after a transport failure (a call's pRetry of 0 or more replaces it).
  std::atomic<int32_t> Retry{1};
  GuardedText HostOverride;  // replaces the host name the central service reports
  GuardedText RESTUser;      // credentials and server class GetServerHost uses
  GuardedText RESTPass;
  GuardedText RESTClass;
  GuardedText QN_URL;       // base of the function calls (path form)
  GuardedText QN_URL_JSON;  // base of the JSON calls (body form)
  // PEM bundle of the certificate authorities that verify https peers ("Velmora01.ini" [CONFIG]
  // CA_FILE); empty: the system's store. Peers are verified either way.
  GuardedText CAFile;

  // True while a call holds the engine.
  bool Ocupado() const { return busy_.load(); }
  // Callers waiting for the engine right now (diagnostics and tests).
  int waitingCallers() const { return waiters_.load(); }

  // For the rest of the engine's life: aborts the call in progress and refuses every later one
  // (see "Stop" above). Any thread; idempotent. A pause does not call it.
  void StopCalls();
  bool CallsStopped() const { return stopping_.load(); }

  // --- Engine --------------------------------------------------------------------------------
  // Path form: GET URL/funcao/p1/p2/... with basic authentication (or the joHeader headers).
  boost::json::array ExecutaComandoRest(const std::string& URL, const std::string& funcao,
                                        const std::vector<std::string>& params,
                                        const std::string& username, const std::string& password,
                                        int waiting, const boost::json::object* joHeader,
                                        int pTimeout, int pRetry);
  // Body form: URL/funcao/ with params (when given) as the JSON body; pMethod PUT, DELETE,
  // GET (only with joHeader), anything else POST.
  boost::json::array ExecutaComandoRest(const std::string& URL, const std::string& funcao,
                                        const boost::json::value* params,
                                        const std::string& username, const std::string& password,
                                        int waiting, const boost::json::object* joHeader,
                                        int pTimeout, int pRetry, const std::string& pMethod);
  // Generic form: pMETHOD 1 POST, 2 PUT, 3 DELETE, 4 PATCH, else GET; pBODY_TYPE "JSON", "XML",
  // "URLENCODED", "TEXT_PLAIN". Waits up to 10000 ms for the engine.
  boost::json::array ExecutaComandoRest(int pMETHOD, const std::string& pURL,
                                        const boost::json::object* pHEADER,
                                        const boost::json::value* pBODY,
                                        const std::string& pBODY_TYPE, int pTIMEOUT, int pRETRY);
  // A one-shot request on its own client, outside the engine. Returns the answer body; throws
  // std::runtime_error for an unsupported method, a status of 300 or above and transport errors
  // (StopCalls aborts it too).
  std::string ExecuteRestRequest(const std::string& AURL, const std::string& AMethod,
                                 const std::string& AParams, const HeaderList& AHeaders);

  static std::string GetResult(const boost::json::array& ja);
  static bool IsValidResponse(const boost::json::array& ja);

  // --- Central service operations --------------------------------------------------------------
  // Asks the central service whether this installation's web log is on and sets `chaves`'
  // Weblog and LogExtenso from the answer (both off when there is none, or it is unreadable;
  // unchanged when the stop cut the call off). The lines this call logs meanwhile stay local.
  void VerificaLogWeb(core::TServerSwitches& chaves);
  void GravaLogWeb(const std::string& msg);
  void GravaLogWeb(const std::string& msg, util::TDateTime when);  // line stamped `when`
  void GravaLogWebErro(const std::string& msg, int num_ocorrencias);
  void GravaLogWebErro(const std::string& msg, int num_ocorrencias, util::TDateTime when);
  // Sends the day's log. Empty when sent; otherwise the failure's text (also logged). Once it
  // was sent the web log is switched off (`chaves`' Weblog).
  std::string EnviaLogWeb(util::TDateTime data, const std::string& CNPJ,
                          core::TServerSwitches& chaves);
  // connectTo ("HOST:PORT:TO-HOST:TO-PORT", see HttpRequest) redirects this call's connection
  // only; the URL's host name is still the one TLS verifies.
  bool ServerOnline(const std::string& url, const std::string& user, const std::string& password,
                    const std::string& connectTo = "");
  boost::json::array GetWebMethods(const std::string& CNPJ);
  // The answer of a web method, and whether it reached the central service (see EnvioCentral).
  EnvioCentral PostWebMethods(int32_t ID, std::string Resp, const std::string& CNPJ,
                              bool FormataString);
  EnvioCentral UpdWebMethods(int32_t ID, std::string OldResp, std::string NewResp,
                             const std::string& CNPJ, bool FormataString);
  void PostVersaoAppCliente(const std::string& NomeDisp, const std::string& TokenDisp,
                            int32_t id_reg);
  std::optional<boost::json::array> GetVersaoAppCliente(const std::string& cnpj,
                                                        const std::string& sigla_app,
                                                        const std::string& TokenDisp,
                                                        int32_t id_reg);
  std::optional<boost::json::object> GetVersaoApp(const std::string& sigla_app);
  std::string GetServerHost(const std::string& sigla_app, const std::string& servercnpj);

 private:
  // One request as built by a form, sent again unchanged by its retries.
  struct Chamada {
    std::string target;
    std::string function;  // names the call in error texts
    std::string method;
    bool hasBody = false;
    std::string body;
    std::string contentType;
    HeaderList headers;
    bool ownHeaders = false;  // the caller's header object: no authentication, other Accept
    bool basicAuth = false;
    std::string user;
    std::string password;
    int pTimeout = 0;
    std::string connectTo;  // this call's connection override; empty: none
  };

  // The request of the path form, not yet sent.
  static Chamada ChamadaCaminho(const std::string& URL, const std::string& funcao,
                                const std::vector<std::string>& params, const std::string& username,
                                const std::string& password, const boost::json::object* joHeader,
                                int pTimeout);

  // The request of the body form, not yet sent.
  static Chamada ChamadaCorpo(const std::string& URL, const std::string& funcao,
                              const boost::json::value* params, const std::string& username,
                              const std::string& password, const boost::json::object* joHeader,
                              int pTimeout, const std::string& pMethod);

  // entregue: the last attempt went out and came back with a 2xx status.
  EnvioCentral Executa(const Chamada& chamada, int waiting, int pRetry);
  EnvioCentral ExecutaUmaVez(const Chamada& chamada, int waiting);
  // Body-form POST of {"par1":..., "par2":...} to QN_URL_JSON + funcao.
  EnvioCentral ChamaFuncaoJSON(const std::string& funcao, const std::vector<std::string>& pars,
                               int waiting);
  bool Ocupa(int waiting);
  void Libera();
  // Waits `pause` unless the engine is stopped meanwhile; true when it was.
  bool PausaAtePararem(std::chrono::milliseconds pause);
  boost::json::array EnvelopeParada(const Chamada& chamada) const;

  std::mutex engineMutex_;
  std::condition_variable engineFree_;
  std::atomic<bool> busy_{false};  // USING_REST; changed only under engineMutex_
  std::atomic<int> waiters_{0};
  // Set once by StopCalls, under engineMutex_ (so waiters on engineFree_ cannot miss it); the
  // transfer in progress reads it as its abort flag.
  std::atomic<bool> stopping_{false};
  // Used only by the call that holds the engine.
  const core::TServerIdentity& identidade_;
  std::unique_ptr<HttpTransfer> transfer_;
};

}  // namespace velmora::central
