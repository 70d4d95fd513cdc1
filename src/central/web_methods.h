#pragma once
// The web-method dispatcher: polls the central service for the remote commands queued for this
// installation (LIVE, GETCONFIG, CONFIGWEB, GETLOG, EXECSQL, EXECSQL_LOCAL, ADMINCOMMAND), runs
// each one meant for it and posts the answer.
//
// Answers: every answer but LIVE's is a header line "{date-time | CNPJ | NomeFantasia | Banco |
// VerApp} " CR LF and a body, posted escaped. A handler that fails is answered with its error
// text ("Erro ao executar webmethod: <COMMAND>: <message>", also logged) and the pass goes on
// with the next record, so one record that always fails never holds up the ones behind it.
//
// Executed once: the answers of the records executed here are remembered (per installation CNPJ
// and id, the last kMaxLembradas, in memory only: a restart forgets them). A remembered record
// that comes again (its answer post failed, or the central service lists it again) gets its
// remembered answer posted again and is never executed a second time. LIVE is not remembered:
// it only reports liveness.
//
// Threads: ProcessaWebMethods and the handlers run on the main thread only, one pass at a time
// (the service timer's tick); nothing here is guarded. Remote SQL holds the connection module's
// auxiliary lock for its whole connect-and-run; local SQL runs on the head-office connection
// under that connection's lock; statements are bounded by the [DATABASE] query time-out.
#include <boost/json.hpp>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/server_info.h"
#include "util/datetime.h"

namespace velmora::database {
class TConexaoPadrao;
}  // namespace velmora::database

namespace velmora::central {
class TRestPadrao;

// The web-method dispatcher the service timer calls on its cycles. It logs its own failures.
class WebMethodDispatcher {
 public:
  virtual ~WebMethodDispatcher() = default;
  virtual void ProcessaWebMethods() = 0;
};

// What only the application and the service can give the dispatcher.
class ContextoWebMethods {
 public:
  virtual ~ContextoWebMethods() = default;
  // Executes a server command now (the container's forced command); empty text when it ran,
  // otherwise the failure's message.
  virtual std::string ExecutaComando(const std::string& comando) = 0;
  // Files GETLOG never serves, wherever they are (the service's secrets file).
  virtual std::vector<std::string> ArquivosReservados() const = 0;
  // The service timer's schedule: LIVE reads LiveInterval and reports LastVersionPost there,
  // CONFIGWEB sets Tempo.
  virtual core::TWebSchedule& AgendaWeb() = 0;
  // GETCONFIG's answer: the configuration dump of the running service.
  virtual std::string TextoConfiguracao() = 0;
};

// The dispatch context of one record: the record's members and this installation's identity,
// copied from the central-service module's identity when the record comes up.
struct RegistroWebMethod {
  int32_t id = 0;
  std::string comando;
  std::string parametros;
  std::string cnpj;
  std::string chk_universal;
  std::string upd_cnpj;
  std::string resposta;
  // The identity's copies.
  std::string CNPJ;
  std::string Banco;
  std::string NomeFantasia;
  int32_t VerApp = 0;

  static RegistroWebMethod De(const boost::json::object& registro,
                              const core::TServerIdentity& identidade);
  // upd_cnpj lists this installation (its CNPJ followed by ";").
  bool JaRespondido() const;
};

// The answer header line, CR LF included, stamped `agora`.
std::string CabecalhoResposta(const RegistroWebMethod& r, util::TDateTime agora);
// LIVE's single-line answer.
std::string RespostaLive(const RegistroWebMethod& r);
// The text of an EXECSQL/EXECSQL_LOCAL `parametros` as a JSON object: every backslash is a
// literal character. Throws std::runtime_error when it is not a JSON object.
boost::json::object LeParametrosSQL(const std::string& parametros);
// A SQL result as the answer body: its JSON text when `json` is exactly true (the literal or the
// text "true"), otherwise name=value lines, an empty line after each row, each line ended by
// CR LF.
std::string CorpoResultado(const boost::json::array& resultado, const boost::json::value* json);
// The file GETLOG's "_" + path form names, resolved below the application folder; throws
// std::runtime_error("Arquivo .log não encontrado.") for a file outside it (after `..` and
// symbolic links are resolved), a reserved file, or one that is missing or not a regular file.
std::string ArquivoLogPermitido(const std::string& caminho,
                                const std::vector<std::string>& reservados);
// ADMINCOMMAND's server command: the first "/" separates the command from its argument.
std::string ComandoAdministrativo(const std::string& parametros);

class TWebMethods final : public WebMethodDispatcher {
 public:
  static constexpr std::size_t kMaxLembradas = 500;

  TWebMethods(TRestPadrao& rest, database::TConexaoPadrao& conexao, ContextoWebMethods& contexto);

  void ProcessaWebMethods() override;

  // How many executed records are remembered (tests and diagnostics).
  std::size_t Lembradas() const { return lembradas_.size(); }

 private:
  using Chave = std::pair<std::string, int32_t>;  // installation CNPJ, web-method id

  // LIVE's answer, for a LIVE record: true when it was posted and the record is done.
  bool LIVE(const RegistroWebMethod& r);
  // The body of the answer of the handler the record's command names; none when no handler
  // takes it (an unknown command, or a universal record for a handler that refuses those).
  std::optional<std::string> Executa(const RegistroWebMethod& r);

  // The handlers, chosen by the command table: the body of the answer. Errors are raised with
  // the handler's prefix.
  std::string EXECSQL(const RegistroWebMethod& r);
  std::string EXECSQL_LOCAL(const RegistroWebMethod& r);
  std::string CONFIGWEB(const RegistroWebMethod& r);
  std::string GETCONFIG(const RegistroWebMethod& r);
  std::string GETLOG(const RegistroWebMethod& r);
  std::string ADMINCOMMAND(const RegistroWebMethod& r);
  struct EntradaWebMethod {
    std::string_view comando;
    bool aceitaUniversal;  // false: a record for every installation at once is never run
    std::string (TWebMethods::*handler)(const RegistroWebMethod& r);
  };
  static const EntradaWebMethod kHandlers[];

  // Posts an answer (escaped); true when the central service took it.
  bool Posta(const RegistroWebMethod& r, const std::string& resposta);
  void Lembra(const Chave& chave, std::string resposta);

  TRestPadrao& rest_;
  database::TConexaoPadrao& conexao_;
  ContextoWebMethods& contexto_;
  std::map<Chave, std::string> lembradas_;  // the answer each executed record got
  std::deque<Chave> ordem_;  // oldest first: the one forgotten when the memory is full
};

}  // namespace velmora::central
