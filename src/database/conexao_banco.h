#pragma once
// The connection object the connection module hands out (its named connections and the pool's
// slots): it keeps its definition across close and open like a client-side connection component,
// picks the backend from the definition when it opens, and hands its session to the idle cache
// when it closes, taking one from there when it opens the same definition again.
#include <memory>
#include <string>

#include "database/connection.h"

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
  SqlDialect Dialect() const override;

  void ExecuteBatch(std::string_view sql, const Params& params = {}) override;
  std::unique_ptr<Query> OpenQuery(std::string_view sql, const Params& params = {}) override;

  void StartTransaction() override;
  void Commit() override;
  void Rollback() override;
  bool InTransaction() const override;
  bool ResetState() override;
  bool EndUse() override;

  // Closes without handing the session to the idle cache: for a session left in a state that
  // its reset does not undo.
  void Descarta();

  // The session in use (nullptr when closed); tests compare it to see reuse.
  const Connection* Session() const { return session_.get(); }

 private:
  Connection& Require();

  std::string definition_;
  std::unique_ptr<Connection> session_;
};

// A new, unopened session of the backend the definition selects.
std::unique_ptr<Connection> CriaSessao(const std::string& definition);
