#pragma once
// The connection object the connection module hands out (its named connections and the pool's
// slots): it keeps its definition across close and open like a client-side connection component,
// picks the backend from the definition when it opens, and hands its session to the idle cache
// when it closes, taking one from there when it opens the same definition again.
//
// A session on which a statement failed with a database error (running a batch, opening a
// query, beginning, committing or rolling back a transaction) is never handed to the idle cache:
// closing it logs it out. Such an error may come from the session itself (a database file
// moved or replaced under an open SQLite session, a broken link), which no reset undoes; a fresh
// login costs less than handing the same failure to every later user. Failures while reading
// further rows of an open query are left to the backends' own fitness checks (EndUse).
#include <memory>
#include <string>

#include "database/connection.h"

namespace velmora::database {
class ConexaoBanco final : public Connection {
 public:
  ConexaoBanco() = default;
  ~ConexaoBanco() override;
  ConexaoBanco(const ConexaoBanco&) = delete;
  ConexaoBanco& operator=(const ConexaoBanco&) = delete;

  void Open(const std::string& definition) override;
  void Close() override;
  bool IsOpen() const override;
  const std::string& Definition() const override { return definition_; }
  util::SqlDialect Dialect() const override;

  void ExecuteBatch(std::string_view sql, const Params& params = {}) override;
  std::unique_ptr<Query> OpenQuery(std::string_view sql, const Params& params = {}) override;
  // The session's; a database error while it runs marks the session as failed, as ExecuteBatch.
  std::unique_ptr<PreparedStatement> Prepare(std::string_view sql) override;

  void StartTransaction() override;
  void Commit() override;
  void Rollback() override;
  bool InTransaction() const override;
  bool ResetState() override;
  bool EndUse() override;
  // The session's: its column types are kept with it across uses.
  util::DestinoSQL Destino() override;
  const util::TiposTabela* TiposDaTabela(const std::string& tabela) override;

  // Closes without handing the session to the idle cache: for a session left in a state that
  // its reset does not undo.
  void Descarta();
  // Whether a statement failed with a database error on the session in use (false when closed).
  bool Falhou() const { return session_ && falhou_; }

  // The session in use (nullptr when closed); tests compare it to see reuse.
  const Connection* Session() const { return session_.get(); }

 private:
  Connection& Require();
  // Runs `f` on the session, remembering a database error it throws.
  template <class F>
  decltype(auto) Vigia(F&& f);

  std::string definition_;
  std::unique_ptr<Connection> session_;
  bool falhou_ = false;  // of session_; cleared whenever another session is taken
};

// A new, unopened session of the backend the definition selects.
std::unique_ptr<Connection> CriaSessao(const std::string& definition);

}  // namespace velmora::database
