/*
 * Opens a database session on a temporary pool slot for table synchronisation, and prepares a
 * table name received from a peer for use in a statement. Conecta must answer true before the
 * connection is dereferenced, because the pointer stays empty until then. TabelaDoBanco then
 * checks the name and NomeTabela quotes it.
 */
#include "operations/sincronizacao.h"

#include "core/server_info.h"
#include "operations/const_sql_sincronizacao.h"
#include "util/sql_text.h"

namespace velmora::operations {

using namespace velmora::util;
using namespace velmora::core;
using namespace velmora::database;

ConexaoSincronizacao::ConexaoSincronizacao(TConexaoPadrao& modulo)
    : modulo_(modulo), slot_(modulo.CreateConexao("")) {}

ConexaoSincronizacao::~ConexaoSincronizacao() {
  // This object's share of the session is given up first, so it no longer holds the session when
  // the slot goes back.
  conexao_.reset();
  if (slot_) modulo_.FreeConexao(slot_, "");
}

bool ConexaoSincronizacao::Conecta(const std::string& banco, const std::string& cnpj) {
  if (!slot_) return false;
  std::shared_ptr<ConexaoBanco> c = modulo_.ConexaoTemp(slot_);
  if (!c) return false;
  bool ok = false;
  if (!banco.empty()) {
    const ServiceLogin login = modulo_.LoginAtual();
    ok = modulo_.ConectaBanco(modulo_.Instancia(), banco, login.user, login.password, "MSSQL",
                              c.get());
  } else if (!cnpj.empty()) {
    ok = modulo_.ConectaBancoCNPJ(cnpj, c.get());
  }
  if (ok) conexao_ = std::move(c);
  return ok;
}

bool TabelaDoBanco(Connection& c, const std::string& tabela) {
  if (tabela.empty()) return false;
  auto q = c.OpenQuery(const_sql::TabelaExiste(c.Dialect()), {TextParam("tabela", tabela)});
  return q->Next() && !q->IsNull(0) && q->AsInt64(0) > 0;
}

std::string NomeTabela(Connection& c, const std::string& tabela) {
  if (c.Dialect() == SqlDialect::SQLite) {
    std::string out = "\"";
    for (char ch : tabela) {
      // A quote inside the name is doubled, so a"b becomes "a""b" and stays one identifier.
      if (ch == '"') out += '"';
      out += ch;
    }
    return out + "\"";
  }
  return Colchetes(tabela);
}

}  // namespace velmora::operations
