/*
 * Gives operations their pooled connection, named locks, batch execution, failure conversion and
 * strict number parsing. A read goes through LeituraComErro: ConexaoOperacao takes and connects a
 * slot, the statement is built for its dialect, and an exception becomes a Falha through FalhaDe.
 * The lock functions share one process-wide table of mutexes, keyed by purpose, name and database.
 * ExecutaLotePostagem instead throws, keeping the database error as cause so that FalhaCom can
 * recover it later.
 */
#include "operations/operacao.h"

#include <charconv>
#include <map>
#include <stdexcept>

#include "database/conexao_banco.h"
#include "database/conexao_padrao.h"
#include "database/connection_definition.h"
#include "logging/log.h"
#include "util/json_reply.h"
#include "util/json_rows.h"
#include "util/text.h"

namespace velmora::operations {

using namespace velmora::util;
using namespace velmora::core;
using namespace velmora::logging;
using namespace velmora::database;

ConexaoOperacao::ConexaoOperacao(TConexaoPadrao& modulo, const std::string& banco,
                                 const std::string& key)
    : modulo_(modulo), slot_(modulo.CreateConexao(key)), key_(key) {
  // Either early return leaves conexao_ null, which Conectada reports. A slot whose connection
  // failed is still held and is freed by the destructor.
  if (!slot_) return;
  if (!modulo_.ConectaBanco_ConexTemp(banco, slot_)) return;
  conexao_ = modulo_.ConexaoTemp(slot_);
}

ConexaoOperacao::~ConexaoOperacao() {
  // Our share of the connection is dropped before the slot goes back to the pool.
  conexao_.reset();
  if (slot_) modulo_.FreeConexao(slot_, key_);
}

namespace {

// Locks by name; entries live as long as the process (one per database and table in use).
std::recursive_mutex& TravaPorNome(const std::string& nome) {
  // guarda protects only the map. The caller locks the returned mutex after guarda is released, so
  // waiting for one name does not hold up lookups of others. The reference stays valid because
  // entries are not erased.
  static std::mutex guarda;
  static std::map<std::string, std::unique_ptr<std::recursive_mutex>> travas;
  std::lock_guard lock(guarda);
  auto& m = travas[nome];
  if (!m) m = std::make_unique<std::recursive_mutex>();
  return *m;
}

// The database a connection works on: its server and database names, so that two definitions
// of the same database (other login, other options) share their locks.
std::string BancoDe(const Connection& conexao) {
  // Server "srv" with database "erp" gives "SRV|ERP". A definition naming neither is used whole as
  // the key.
  const ConnectionDefinition d = LeDefinicaoConexao(conexao.Definition());
  if (d.server.empty() && d.database.empty()) return conexao.Definition();
  return UpperText(d.server) + "|" + UpperText(d.database);
}

}  // namespace

std::unique_lock<std::recursive_mutex> TravaNumeracao(const Connection& conexao,
                                                      std::string_view tabela) {
  // The prefixes "N|", "B|" and "S|" keep the three kinds of lock apart, so a number draw and a
  // batch booking on the same table do not block each other here.
  return std::unique_lock(TravaPorNome("N|" + UpperText(tabela) + "|" + BancoDe(conexao)));
}

std::unique_lock<std::recursive_mutex> TravaBilhetagem(const Connection& conexao,
                                                       std::string_view fonte) {
  return std::unique_lock(TravaPorNome("B|" + UpperText(fonte) + "|" + BancoDe(conexao)));
}

std::unique_lock<std::recursive_mutex> TravaSerie(const Connection& conexao,
                                                  std::string_view nome) {
  return std::unique_lock(TravaPorNome("S|" + UpperText(nome) + "|" + BancoDe(conexao)));
}

void ExecutaLotePostagem(TConexaoPadrao& modulo, Connection& c, const std::vector<std::string>& sql,
                         const std::string& falha) {
  if (sql.empty()) return;
  const std::string lote = JuntaSQL(sql);
  try {
    // Only a DatabaseError is converted below; other exceptions reach the caller unchanged.
    modulo.ExecutaComandoSQL(lote, &c);
  } catch (const DatabaseError& e) {
    // The database's reason goes to the log here; the app's answer names the batch (or `falha`).
    GravaLog(e.what());
    throw FalhaOperacao(falha.empty() ? "SQL: " + lote : falha, e);
  }
}

Falha FalhaDe(const std::string& prefixo, const std::exception& e) {
  return FalhaCom(prefixo + e.what(), e);
}

Falha FalhaCom(std::string motivo, const std::exception& e) {
  Falha f{TipoFalha::Operacao, std::move(motivo), {}};
  // The exception's dynamic type decides: a DatabaseError, or a FalhaOperacao carrying one as
  // cause, gives TipoFalha::Banco with that cause. Anything else stays TipoFalha::Operacao.
  if (const auto* banco = dynamic_cast<const DatabaseError*>(&e)) {
    f.tipo = TipoFalha::Banco;
    f.causa = *banco;
  } else if (const auto* operacao = dynamic_cast<const FalhaOperacao*>(&e);
             operacao && operacao->Causa()) {
    f.tipo = TipoFalha::Banco;
    f.causa = operacao->Causa();
  }
  return f;
}

ResultadoLeitura LeituraComErro(TConexaoPadrao& modulo, const std::string& banco,
                                const std::string& key, const std::string& prefixo,
                                const std::function<std::string(SqlDialect)>& monta,
                                const Params& params) {
  ConexaoOperacao conexao(modulo, banco, key);
  if (!conexao.Conectada()) return SemConexao();
  try {
    // monta runs inside the try, so a failure to build the statement is also logged and answered
    // as a Falha.
    return modulo.GerarJSONTableTexto(monta(conexao->Dialect()), true, conexao.get(), params);
  } catch (const std::exception& e) {
    Falha falha = FalhaDe(prefixo, e);
    GravaLog(falha.motivo);
    return falha;
  }
}

ResultadoLeitura LeituraFiltroComErro(TConexaoPadrao& modulo, const std::string& banco,
                                      const std::string& filtro, const std::string& key,
                                      MontaLeituraFiltro monta, const char* prefixo) {
  return LeituraComErro(modulo, banco, key, prefixo,
                        [&](SqlDialect dialect) { return monta(dialect, filtro); });
}

bool LeInteiro(std::string_view t, long long& valor) {
  if (t.empty()) return false;
  const char* b = t.data();
  const char* e = b + t.size();
  // std::from_chars accepts a leading "-" but not a "+", so the plus is skipped here.
  if (*b == '+') ++b;
  if (b == e) return false;
  auto [p, ec] = std::from_chars(b, e, valor);
  // Overflow and leftover characters both give false. valor may have been written even so: "12a"
  // leaves 12 in it, so callers must test the result first.
  return ec == std::errc() && p == e;
}

bool LeDecimal(std::string_view t, double& valor) {
  size_t i = 0;
  if (i < t.size() && (t[i] == '-' || t[i] == '+')) ++i;
  // This scan turns away forms std::from_chars would accept, such as "1e5", "inf" and "nan". "-.5"
  // and "5." pass.
  bool digito = false, ponto = false;
  for (size_t j = i; j < t.size(); ++j) {
    if (t[j] >= '0' && t[j] <= '9')
      digito = true;
    else if (t[j] == '.' && !ponto)
      ponto = true;
    else
      return false;
  }
  // Also stops an empty text, so t[0] below exists.
  if (!digito) return false;
  const char* b = t.data() + (t[0] == '+' ? 1 : 0);
  auto [p, ec] = std::from_chars(b, t.data() + t.size(), valor);
  return ec == std::errc() && p == t.data() + t.size();
}

}  // namespace velmora::operations
