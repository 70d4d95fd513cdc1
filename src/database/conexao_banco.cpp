#include "database/conexao_banco.h"

#include "database/connection_cache.h"
#include "database/connection_definition.h"
#include "database/odbc_connection.h"
#include "database/sqlite_connection.h"

namespace velmora::database {

using namespace velmora::util;
using namespace velmora::core;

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
  falhou_ = false;
}

void ConexaoBanco::Close() {
  if (falhou_) return Descarta();
  if (session_) ConnectionCache::Current().Park(std::move(session_));
  session_.reset();
}

void ConexaoBanco::Descarta() {
  falhou_ = false;
  if (!session_) return;
  try {
    session_->Close();
  } catch (...) {
    // Dropped either way.
  }
  session_.reset();
}

template <class F>
decltype(auto) ConexaoBanco::Vigia(F&& f) {
  Connection& session = Require();
  try {
    return f(session);
  } catch (const DatabaseError&) {
    falhou_ = true;
    throw;
  }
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
  Vigia([&](Connection& c) { c.ExecuteBatch(sql, params); });
}

namespace {

// Marks the session as failed when a run fails with a database error (see Vigia).
class PreparadoVigiado final : public PreparedStatement {
 public:
  PreparadoVigiado(std::unique_ptr<PreparedStatement> s, bool& falhou)
      : s_(std::move(s)), falhou_(falhou) {}
  void Execute(const std::vector<BoundValue>& values) override {
    try {
      s_->Execute(values);
    } catch (const DatabaseError&) {
      falhou_ = true;
      throw;
    }
  }

 private:
  std::unique_ptr<PreparedStatement> s_;
  bool& falhou_;
};

}  // namespace

std::unique_ptr<PreparedStatement> ConexaoBanco::Prepare(std::string_view sql) {
  std::unique_ptr<PreparedStatement> s = Vigia([&](Connection& c) { return c.Prepare(sql); });
  if (!s) return nullptr;
  return std::make_unique<PreparadoVigiado>(std::move(s), falhou_);
}

std::unique_ptr<Query> ConexaoBanco::OpenQuery(std::string_view sql, const Params& params) {
  return Vigia([&](Connection& c) { return c.OpenQuery(sql, params); });
}

void ConexaoBanco::StartTransaction() {
  Vigia([](Connection& c) { c.StartTransaction(); });
}
void ConexaoBanco::Commit() {
  Vigia([](Connection& c) { c.Commit(); });
}
void ConexaoBanco::Rollback() {
  Vigia([](Connection& c) { c.Rollback(); });
}
bool ConexaoBanco::InTransaction() const { return session_ && session_->InTransaction(); }
bool ConexaoBanco::ResetState() { return session_ && session_->ResetState(); }
bool ConexaoBanco::EndUse() { return session_ && session_->EndUse(); }
DestinoSQL ConexaoBanco::Destino() {
  return session_ ? session_->Destino() : Connection::Destino();
}
const TiposTabela* ConexaoBanco::TiposDaTabela(const std::string& tabela) {
  return session_ ? session_->TiposDaTabela(tabela) : nullptr;
}

}  // namespace velmora::database
