#pragma once
// The connection module: the service's named connections to the ERP's databases and where each
// database is found (connect operations), the pool of temporary connections that requests take
// by index, SQL execution and the JSON table result.
//
// Locks: one recursive lock (TravaConexoes) guards the named connections and their auxiliary
// queries; operations given a connection of their own touch that connection only (and take the
// lock just for the multi-store catalogue). One pool lock guards the slots; waits on the pool
// use a condition variable, so a request wakes as soon as what it waits for is free.
//
// Pool indices: CreateConexao returns an index valid until the matching FreeConexao. The index
// is remembered with the slot's generation on the thread that took it, so after a reset a late
// FreeConexao (or ConexaoTemp, ConectaBanco_ConexTemp) of the old index on that thread is
// recognised as stale: it never touches the slot that now belongs to another request, and the
// old connection, detached by the reset while in use, is closed then. Take, use and free an
// index on one thread.
#include <boost/json.hpp>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "database/conexao_banco.h"
#include "database/provedor_conexao.h"

// One slot of the pool.
struct ConexTemp {
  std::shared_ptr<ConexaoBanco> Conexao;  // none: the slot is free
  std::string Chave;                      // the key the connection is bound to; empty: unbound
  bool EmUso = false;                     // a request is using the slot
  uint64_t Geracao = 0;                   // changes whenever the slot gets a new connection
};

class TConexaoPadrao {
 public:
  static constexpr int kTamanhoPool = 100;

  explicit TConexaoPadrao(std::unique_ptr<ProvedorConexao> provedor = CriaProvedorPlataforma());
  virtual ~TConexaoPadrao();
  TConexaoPadrao(const TConexaoPadrao&) = delete;
  TConexaoPadrao& operator=(const TConexaoPadrao&) = delete;

  // ---- named connections (use under TravaConexoes) ----
  ConexaoBanco FDConexaoMatriz;      // head office; the default of every SQL operation
  ConexaoBanco FDConexaoLojas;       // multi-store catalogue PALVO_LOJAS
  ConexaoBanco FDConexaoMultiLojas;  // one store's database
  ConexaoBanco FDConexaoTerminal;    // terminal (pre-service) database
  ConexaoBanco FDConexaoAux;         // auxiliary database
  std::recursive_mutex& TravaConexoes() { return mutexConexoes_; }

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
  // The provider's OLE-DB style text as a connection definition.
  static std::string ConverteStrConexao(const std::string& text);

  // ---- temporary connections ----
  int CreateConexao(const std::string& key);
  bool FreeConexao(int id, const std::string& key);
  bool Resetar_ConexTemp();
  bool ConectaBanco_ConexTemp(const std::string& pBanco, int id_conex);
  // The connection of a slot the calling thread holds; nullptr for an index outside the pool,
  // a free slot, or a stale index. Keep the pointer only while holding the index.
  std::shared_ptr<ConexaoBanco> ConexaoTemp(int id);
  // A copy of the slots (tests and diagnostics).
  std::vector<ConexTemp> ConexTempArray() const;
  bool WaitConexTemp() const;

  // ---- SQL execution (without a connection: the head office, under TravaConexoes) ----
  bool ExecutaComandoSQL(const std::string& sSql, Connection* Conexao = nullptr);
  bool ExecutaComandoSQL(const std::string& sSql, bool raiseException,
                         Connection* Conexao = nullptr);
  // The same with parameters bound by name.
  bool ExecutaComandoSQL(const std::string& sSql, const Params& params, bool raiseException,
                         Connection* Conexao = nullptr);
  // Throws std::runtime_error "Erro ao montar JSONArray: ..." on failure.
  boost::json::array GerarJSONTable(const std::string& sSql, bool nulo,
                                    Connection* Conexao = nullptr, const Params& params = {});
  // The same result written straight as the app reply text.
  std::string GerarJSONTableTexto(const std::string& sSql, bool nulo,
                                  Connection* Conexao = nullptr, const Params& params = {});
  void FechaConexoes();

  // The pool's wait step (1 s; tests shorten it).
  void DefinePassoEspera(std::chrono::milliseconds passo);

 private:
  bool RotaProvedor(ConexaoBanco& alvo, const std::function<std::string()>& texto,
                    const std::string& detalhe);
  bool RotaRegistro(ConexaoBanco* alvo, const char* valorInstancia, const char* valorBanco,
                    const std::string& prefixoFalha);
  // Looks a store up in the catalogue (under the lock); false when no row.
  bool BuscaLoja(const std::string& sql, const Params& params, std::string& instancia,
                 std::string& banco, const std::string& falhaConexao);

  // Takes the lowest free slot for `key` (pool lock held); kPoolCheio when every slot holds a
  // connection, -1 on failure (logged).
  static constexpr int kPoolCheio = -2;
  int AlocaSlot(std::unique_lock<std::mutex>& lock, const std::string& key);

  void LembraIndice(int id, uint64_t geracao);
  bool GeracaoDoIndice(int id, uint64_t& geracao) const;
  void EsqueceIndice(int id);

  std::unique_ptr<ProvedorConexao> provedor_;
  std::recursive_mutex mutexConexoes_;

  mutable std::mutex mutexPool_;
  std::condition_variable poolLivre_;
  std::vector<ConexTemp> slots_;
  bool waitConexTemp_ = false;
  // Connections of slots that were in use when the pool was reset, by slot generation; closed
  // when their holder frees the stale index.
  std::map<uint64_t, std::shared_ptr<ConexaoBanco>> desligadas_;
  uint64_t proximaGeracao_ = 1;
  std::chrono::milliseconds passo_{1000};
  const uint64_t serial_;  // tells this module's indices apart from another instance's
};
