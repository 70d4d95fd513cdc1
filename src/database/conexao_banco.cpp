#include "database/conexao_banco.h"

#include "database/connection_cache.h"
#include "database/connection_definition.h"
#include "database/odbc_connection.h"
#include "database/sqlite_connection.h"

std::unique_ptr<Connection> CriaSessao(const std::string& definition) {
  if (BackendOf(LeDefinicaoConexao(definition)) == BackendKind::SQLite)
    return std::make_unique<SqliteConnection>();
  return std::make_unique<OdbcConnection>();
}

ConexaoBanco::~ConexaoBanco() { Close(); }

void ConexaoBanco::Open(const std::string& definition) {
  Close();
  definition_ = definition;
  std::unique_ptr<Connection> session = ConnectionCache::Current().Take(definition);
  if (!session) {
    session = CriaSessao(definition);
    session->Open(definition);
  }
  session_ = std::move(session);
}

void ConexaoBanco::Close() {
  if (session_) ConnectionCache::Current().Park(std::move(session_));
  session_.reset();
}

void ConexaoBanco::Descarta() {
  if (!session_) return;
  try {
    session_->Close();
  } catch (...) {
    // Dropped either way.
  }
  session_.reset();
}

bool ConexaoBanco::IsOpen() const { return session_ && session_->IsOpen(); }

SqlDialect ConexaoBanco::Dialect() const {
  if (session_) return session_->Dialect();
  return BackendOf(LeDefinicaoConexao(definition_)) == BackendKind::Odbc ? SqlDialect::TSql
                                                                         : SqlDialect::SQLite;
}

Connection& ConexaoBanco::Require() {
  if (!session_) throw DatabaseError("Conexão fechada.");
  return *session_;
}

void ConexaoBanco::ExecuteBatch(std::string_view sql, const Params& params) {
  Require().ExecuteBatch(sql, params);
}

std::unique_ptr<Query> ConexaoBanco::OpenQuery(std::string_view sql, const Params& params) {
  return Require().OpenQuery(sql, params);
}

void ConexaoBanco::StartTransaction() { Require().StartTransaction(); }
void ConexaoBanco::Commit() { Require().Commit(); }
void ConexaoBanco::Rollback() { Require().Rollback(); }
bool ConexaoBanco::InTransaction() const { return session_ && session_->InTransaction(); }
bool ConexaoBanco::ResetState() { return session_ && session_->ResetState(); }
bool ConexaoBanco::EndUse() { return session_ && session_->EndUse(); }
