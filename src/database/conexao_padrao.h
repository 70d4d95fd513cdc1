#pragma once
// The connection module: the service's named connections to the ERP's databases and where each
// database is found (connect operations), the pool of temporary connections that requests take
// as handles, SQL execution and the JSON table result.
//
// Locks: the recursive lock TravaConexoes guards the named connections FDConexaoMatriz,
// FDConexaoLojas (the multi-store catalogue), FDConexaoMultiLojas and FDConexaoTerminal. The
// auxiliary connection FDConexaoAux has a recursive lock of its own, TravaAuxiliar, so an
// administrator's long statement on it never holds up the requests that look their store up in
// the catalogue; neither of the two is taken while holding the other. Operations given a
// connection of their own touch that connection only (and take TravaConexoes just for a
// catalogue lookup the CNPJ cache cannot answer). One pool lock guards the slots; waits on the
// pool use a condition variable, so a request wakes as soon as what it waits for is free. The
// CNPJ cache has a lock of its own, taken last and held only to read or change an entry.
// These rules are declared with the attributes of util/thread_annotations.h, so clang checks
// them when compiling (-Wthread-safety): a named connection is reached only through its
// accessor, callable only with its lock held (ScopedLock on TravaConexoes()/TravaAuxiliar()).
// The reference an accessor returns is valid under that lock only; do not keep it past the lock.
//
// Pool handles: CreateConexao returns a ConexTempHandle naming one take of a slot (its index,
// the take's generation and the module). ConexaoTemp, ConectaBanco_ConexTemp and FreeConexao act
// only on the take the handle names, whatever thread calls them: a handle freed already, taken
// before a reset or made by another module is stale. A stale handle never touches the slot that
// now belongs to another request; the connection a reset detached from it while in use is closed
// when that handle is freed.
//
// CNPJ lookups: the catalogue's answer for a CNPJ (server instance and database) is kept for
// DatabaseSettings::cnpjCacheSeconds; Resetar_ConexTemp empties the cache and a failed
// connection to a cached database drops that entry.
#include <boost/json.hpp>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/server_info.h"
#include "database/conexao_banco.h"
#include "database/provedor_conexao.h"
#include "util/datetime.h"
#include "util/thread_annotations.h"

namespace velmora::database {
// One slot of the pool.
struct ConexTemp {
  std::shared_ptr<ConexaoBanco> Conexao;  // none: the slot is free
  std::string Chave;                      // the key the connection is bound to; empty: unbound
  bool EmUso = false;                     // a request is using the slot
  uint64_t Geracao = 0;                   // changes whenever the slot is taken
};

// One take of a pool slot, as CreateConexao hands it out. A plain value: it may be copied and
// used or freed on any thread; the module checks it on every call.
class ConexTempHandle {
 public:
  ConexTempHandle() = default;  // no slot
  // The slot's index (what the log lines show); -1 for no slot.
  int Index() const { return index_; }
  explicit operator bool() const { return index_ >= 0; }

 private:
  friend class TConexaoPadrao;
  ConexTempHandle(int index, uint64_t geracao, uint64_t serial)
      : index_(index), geracao_(geracao), serial_(serial) {}

  int index_ = -1;
  uint64_t geracao_ = 0;  // the slot's Geracao when taken
  uint64_t serial_ = 0;   // the module that made it
};

// The trivial statement of the head-office check (both dialects); named, as SQL Server gives an
// unnamed expression no name at all.
inline constexpr const char* kSqlVerificaBanco = "select 1 as verificado";

class TConexaoPadrao {
 public:
  static constexpr int kTamanhoPool = 100;

  // `identidade` (its Instancia: the server instance of databases named by code) and `login`
  // (the credentials of every connection not given its own) belong to the service object, which
  // fills them during start-up before any request runs; both must outlive the module.
  TConexaoPadrao(const core::TServerIdentity& identidade, const core::ServiceLogin& login,
                 std::unique_ptr<ProvedorConexao> provedor = CriaProvedorPlataforma());
  virtual ~TConexaoPadrao();
  TConexaoPadrao(const TConexaoPadrao&) = delete;
  TConexaoPadrao& operator=(const TConexaoPadrao&) = delete;

  // ---- named connections (under TravaConexoes) ----
  util::RecursiveMutex& TravaConexoes() RETURN_CAPABILITY(mutexConexoes_) { return mutexConexoes_; }
  // head office; the default of every SQL operation
  ConexaoBanco& FDConexaoMatriz() REQUIRES(mutexConexoes_) { return FDConexaoMatriz_; }
  // multi-store catalogue PALVO_LOJAS
  ConexaoBanco& FDConexaoLojas() REQUIRES(mutexConexoes_) { return FDConexaoLojas_; }
  // one store's database
  ConexaoBanco& FDConexaoMultiLojas() REQUIRES(mutexConexoes_) { return FDConexaoMultiLojas_; }
  // terminal (pre-service) database
  ConexaoBanco& FDConexaoTerminal() REQUIRES(mutexConexoes_) { return FDConexaoTerminal_; }

  // The head-office connection with TravaConexoes held for as long as the object lives (moved,
  // the lock goes with it); for a caller that decides at run time whether it works on that
  // connection, which a ScopedLock in one block cannot express. Empty: no lock, no connection.
  class MatrizTravada {
   public:
    MatrizTravada() = default;
    ConexaoBanco& FDConexaoMatriz() const { return *conexao_; }

   private:
    friend class TConexaoPadrao;
    std::unique_lock<std::recursive_mutex> trava_;
    ConexaoBanco* conexao_ = nullptr;
  };
  MatrizTravada TravaMatriz() NO_THREAD_SAFETY_ANALYSIS;

  // ---- the auxiliary connection (under TravaAuxiliar) ----
  util::RecursiveMutex& TravaAuxiliar() RETURN_CAPABILITY(mutexAuxiliar_) { return mutexAuxiliar_; }
  // auxiliary database; the administrator's SQL runs here
  ConexaoBanco& FDConexaoAux() REQUIRES(mutexAuxiliar_) { return FDConexaoAux_; }

  // ---- connection resolution (false on failure, logged) ----
  bool ConectaPalvoLojas(ConexaoBanco* Conexao = nullptr);
  bool ConectaBancoMatriz(ConexaoBanco* Conexao = nullptr);
  bool ConectaBancoLoja(int32_t Loja_ID, ConexaoBanco* Conexao = nullptr);
  bool ConectaBancoTerminal(ConexaoBanco* Conexao = nullptr);
  bool ConectaBancoAuxiliar(ConexaoBanco* Conexao = nullptr);
  bool ConectaBancoCaixa(ConexaoBanco* Conexao);
  bool ConectaBancoCNPJ(const std::string& CNPJ, ConexaoBanco* Conexao = nullptr);
  bool RetornaMultiloja();
  int32_t RetornaMultiloja_ID(const std::string& bancoCNPJ, bool forcarEmpresaReal);
  std::string RetornaBancoXML();
  bool ConectaBanco(const std::string& strconex, ConexaoBanco* Conexao = nullptr);
  bool ConectaBanco(const std::string& server, const std::string& database,
                    const std::string& username, const std::string& password,
                    const std::string& driver, ConexaoBanco* Conexao = nullptr);

  bool ProvedorDisponivel();
  // Whether the head office answers now: its definition resolved as ConectaBancoMatriz resolves
  // it, a session of that definition (an idle one from the cache, else a new login, bounded by
  // the login and query time-outs of the database settings) and kSqlVerificaBanco on it. Empty
  // when it answered, otherwise the reason. Takes no lock of the module's connections, writes no
  // log line; any thread.
  std::string VerificaBancoMatriz();
  // The connection definition the service connects for database code "M" (head office), "T"
  // (terminal), "C" (cash desk) or "A" (auxiliary): the provider's text when the provider is
  // there, else the registry route under the current login. Throws std::runtime_error with the
  // reason ("Instância e banco não encontrados.") when neither names it.
  std::string DefinicaoBanco(const std::string& codigo);
  // Opens a session of `definicao` and runs kSqlVerificaBanco on it: empty when it answered,
  // otherwise the driver's own message. Bounded by the login and query time-outs; no log line.
  static std::string SondaDefinicao(const std::string& definicao);
  // The provider's OLE-DB style text as a connection definition.
  static std::string ConverteStrConexao(const std::string& text);

  // ---- temporary connections ----
  // A slot for `key` (its bound connection when the key has one); no slot (Index() -1) on
  // failure, logged.
  ConexTempHandle CreateConexao(const std::string& key);
  // Ends the take: with a key the slot keeps its connection for the key's next take, without
  // one the connection is closed and the slot freed. A session on which a statement failed
  // (ConexaoBanco::Falhou) is logged out either way, so the key's next take connects afresh. A
  // stale handle only closes what a reset detached from it. True unless an error was logged.
  bool FreeConexao(const ConexTempHandle& conexao, const std::string& key);
  // Frees every slot (connections in use are detached and closed when their handle is freed),
  // empties the CNPJ cache and closes the idle sessions of every database the slots connected
  // since the last reset: their sessions are logged out, none is kept for reuse, so the next
  // requests log in afresh (a database that was moved, restored or replaced meanwhile is then
  // served from what is there now).
  bool Resetar_ConexTemp();
  // Connects the handle's connection, unless open, to the database the code names ("M"/"0"
  // head office, "T" terminal, "C" cash desk, "X" the half-year XML database, 14 digits a
  // store's CNPJ, otherwise a database on the identity's Instancia). False for a stale handle.
  bool ConectaBanco_ConexTemp(const std::string& pBanco, const ConexTempHandle& conexao);
  // The connection of the take the handle names; nullptr for no slot or a stale handle. Keep
  // the pointer only until the handle is freed.
  std::shared_ptr<ConexaoBanco> ConexaoTemp(const ConexTempHandle& conexao);
  // A copy of the slots (tests and diagnostics).
  std::vector<ConexTemp> ConexTempArray() const;
  // Slots a request holds right now (diagnostics; takes the pool lock briefly).
  int SlotsEmUso() const;
  bool WaitConexTemp() const;

  // ---- SQL execution (without a connection: the head office, under TravaConexoes) ----
  // Runs the statements as one batch. Throws DatabaseError "Erro ao executar comando! " and the
  // database's reason, with its SQLSTATE and native code; writes no log line (the caller that
  // handles the failure logs it).
  void ExecutaComandoSQL(const std::string& sSql, Connection* Conexao = nullptr);
  // The same with parameters bound by name.
  void ExecutaComandoSQL(const std::string& sSql, const Params& params,
                         Connection* Conexao = nullptr);
  // Throws std::runtime_error "Erro ao montar JSONArray: ..." on failure.
  boost::json::array GerarJSONTable(const std::string& sSql, bool nulo,
                                    Connection* Conexao = nullptr, const Params& params = {});
  // The same result written straight as the app reply text.
  std::string GerarJSONTableTexto(const std::string& sSql, bool nulo, Connection* Conexao = nullptr,
                                  const Params& params = {});
  void FechaConexoes();

  // The pool's wait step (1 s; tests shorten it).
  void DefinePassoEspera(std::chrono::milliseconds passo);

  // The server instance of databases named by code and the service login (copies).
  std::string Instancia() const { return identidade_.Instancia; }
  core::ServiceLogin LoginAtual() const { return login_; }

  // The switches the operations on this module read (MovimentaEstoque, CabecCodBco, CabecNREG,
  // ConexaoIP). The server container hands its own over when it is built on the module and puts
  // back the ones it replaced when it goes; nullptr: the module's own defaults. Answers the
  // switches replaced (nullptr for the defaults). Whoever hands switches over keeps them alive
  // until they are replaced.
  const core::TServerSwitches& Chaves() const { return *chaves_.load(); }
  const core::TServerSwitches* UsaChaves(const core::TServerSwitches* chaves) {
    const core::TServerSwitches* antes = chaves_.exchange(chaves ? chaves : &chavesPadrao_);
    return antes == &chavesPadrao_ ? nullptr : antes;
  }

 private:
  bool RotaProvedor(ConexaoBanco& alvo, const std::function<std::string()>& texto,
                    const std::string& detalhe);
  bool RotaRegistro(ConexaoBanco* alvo, const char* valorInstancia, const char* valorBanco,
                    const std::string& prefixoFalha);
  // The registry route's server instance and database; throws when either is missing.
  static std::pair<std::string, std::string> InstanciaBancoRegistro(const char* valorInstancia,
                                                                    const char* valorBanco);
  // Looks a store up in the catalogue (under the lock); false when no row.
  bool BuscaLoja(const std::string& sql, const Params& params, std::string& instancia,
                 std::string& banco, const std::string& falhaConexao);

  // Connects `alvo` to the database the code names (ConectaBanco_ConexTemp's table).
  bool ConectaPorCodigo(const std::string& pBanco, ConexaoBanco* alvo);
  // Takes the lowest free slot for `key` (pool lock held); kPoolCheio when every slot holds a
  // connection, -1 on failure (logged).
  static constexpr int kPoolCheio = -2;
  int AlocaSlot(const std::string& key) REQUIRES(mutexPool_);
  // Marks slot `id` taken under a new generation and names that take (pool lock held).
  ConexTempHandle Toma(size_t id) REQUIRES(mutexPool_);
  // The slot the handle's take still holds, or nullptr (pool lock held).
  ConexTemp* SlotDoHandle(const ConexTempHandle& conexao) REQUIRES(mutexPool_);

  // The CNPJ cache (see the header comment). An answer read from the catalogue is kept only if
  // no reset happened since the lookup started (`epoca` taken before it), so a reset never
  // leaves an older answer behind.
  struct LojaCNPJ {
    std::string instancia, banco;
    util::TDateTime desde = 0;
  };
  bool LojaEmCache(const std::string& cnpj, std::string& instancia, std::string& banco,
                   uint64_t& epoca);
  void GuardaLoja(const std::string& cnpj, const std::string& instancia, const std::string& banco,
                  uint64_t epoca);
  // Drops the entries that name this database on this server instance.
  void EsqueceBanco(const std::string& instancia, const std::string& banco);
  void EsqueceLojas();

  // The named connections, in the order (and so destroyed in the order) they always had.
  ConexaoBanco FDConexaoMatriz_ GUARDED_BY(mutexConexoes_);
  ConexaoBanco FDConexaoLojas_ GUARDED_BY(mutexConexoes_);
  ConexaoBanco FDConexaoMultiLojas_ GUARDED_BY(mutexConexoes_);
  ConexaoBanco FDConexaoTerminal_ GUARDED_BY(mutexConexoes_);
  ConexaoBanco FDConexaoAux_ GUARDED_BY(mutexAuxiliar_);

  const core::TServerIdentity& identidade_;
  const core::ServiceLogin& login_;
  const core::TServerSwitches chavesPadrao_;
  std::atomic<const core::TServerSwitches*> chaves_{&chavesPadrao_};
  std::unique_ptr<ProvedorConexao> provedor_;
  util::RecursiveMutex mutexConexoes_;
  util::RecursiveMutex mutexAuxiliar_;

  util::Mutex mutexLojas_;
  std::map<std::string, LojaCNPJ> lojas_ GUARDED_BY(mutexLojas_);  // by CNPJ digits
  uint64_t epocaLojas_ GUARDED_BY(mutexLojas_) = 0;                // counts the resets of the cache

  mutable util::Mutex mutexPool_;
  std::condition_variable poolLivre_;
  std::vector<ConexTemp> slots_ GUARDED_BY(mutexPool_);
  bool waitConexTemp_ GUARDED_BY(mutexPool_) = false;
  // Connections of slots that were in use when the pool was reset, by the take's generation;
  // closed when their holder frees the stale handle.
  std::map<uint64_t, std::shared_ptr<ConexaoBanco>> desligadas_ GUARDED_BY(mutexPool_);
  // The definitions the slots connected since the last reset, whose idle sessions it closes.
  std::set<std::string> definicoes_ GUARDED_BY(mutexPool_);
  uint64_t proximaGeracao_ GUARDED_BY(mutexPool_) = 1;
  std::chrono::milliseconds passo_ GUARDED_BY(mutexPool_){1000};
  const uint64_t serial_;  // tells this module's handles apart from another instance's
};

}  // namespace velmora::database
