#pragma once
// What the table export and the imports share: the connection to the database a peer names
// (always a database name or a CNPJ, never an app connection code such as "M") and the check of
// a peer's table name against the database's own tables.
#include <memory>
#include <string>

#include "database/conexao_banco.h"
#include "database/conexao_padrao.h"

namespace velmora::operations {
// A temporary pool slot (empty key, so never shared), released on every path.
class ConexaoSincronizacao {
 public:
  explicit ConexaoSincronizacao(database::TConexaoPadrao& modulo);
  ~ConexaoSincronizacao();
  ConexaoSincronizacao(const ConexaoSincronizacao&) = delete;
  ConexaoSincronizacao& operator=(const ConexaoSincronizacao&) = delete;

  bool Tomada() const { return static_cast<bool>(slot_); }
  // Connects to the database `banco` on the module's Instancia, or, when `banco` is empty, to the
  // store database of `cnpj`. False when neither is given or the connection fails (logged by
  // the connection layer).
  bool Conecta(const std::string& banco, const std::string& cnpj);
  database::Connection& operator*() const { return *conexao_; }
  // Drops the session instead of keeping it for reuse (see ConexaoBanco::Descarta).
  void Descarta() { conexao_->Descarta(); }
  database::TConexaoPadrao& Modulo() const { return modulo_; }

 private:
  database::TConexaoPadrao& modulo_;
  database::ConexTempHandle slot_;
  std::shared_ptr<database::ConexaoBanco> conexao_;
};

// True when `tabela` names one of the database's base tables. A peer's name goes into
// statements only after this check.
bool TabelaDoBanco(database::Connection& c, const std::string& tabela);

// The table name quoted for the connection's dialect.
std::string NomeTabela(database::Connection& c, const std::string& tabela);

}  // namespace velmora::operations
