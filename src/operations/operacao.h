#pragma once
// What every business operation shares: the read frame's connection (a pool slot taken for the
// request's key, connected to the database `banco` names, released on every path), the reads'
// result, and the locks that serialise number draws, batch bookings and other named series of
// work per database.
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "database/conexao_banco.h"
#include "database/conexao_padrao.h"
#include "database/connection.h"
#include "operations/resultado.h"

namespace velmora::operations {
// The JSON text of no rows.
inline constexpr const char* kRespostaVazia = "[]";

// The pool slot of one operation, taken from the given connection module for the request's key
// and freed when the object goes. The object belongs to one request; the module outlives it.
class ConexaoOperacao {
 public:
  ConexaoOperacao(database::TConexaoPadrao& modulo, const std::string& banco,
                  const std::string& key);
  ~ConexaoOperacao();
  ConexaoOperacao(const ConexaoOperacao&) = delete;
  ConexaoOperacao& operator=(const ConexaoOperacao&) = delete;

  // A slot was taken and its connection is open to the database.
  bool Conectada() const { return conexao_ != nullptr; }
  database::Connection& operator*() const { return *conexao_; }
  database::Connection* operator->() const { return conexao_.get(); }
  database::Connection* get() const { return conexao_.get(); }
  database::TConexaoPadrao& Modulo() const { return modulo_; }

 private:
  database::TConexaoPadrao& modulo_;
  database::ConexTempHandle slot_;
  std::string key_;
  std::shared_ptr<database::ConexaoBanco> conexao_;
};

// Serialises, within this process, the postings that draw a table's next number (maximum plus
// one), per database and table: two postings at once never draw the same number. A posting takes
// it right after its transaction begins, before its first statement, and holds it to the commit
// or rollback: an uncommitted row must not be passed over by another draw, and a posting waiting
// for this lock then holds no database lock another posting could be waiting for. Re-entrant on
// one thread, so a posting that runs inside another's transaction may take it again.
std::unique_lock<std::recursive_mutex> TravaNumeracao(const database::Connection& conexao,
                                                      std::string_view tabela);

// Serialises the batch bookings of one source table per database, so that two bookings never
// count the same movements in the product totals. A posting that books its source in its own
// transaction takes it at the start, as TravaNumeracao; re-entrant on one thread.
std::unique_lock<std::recursive_mutex> TravaBilhetagem(const database::Connection& conexao,
                                                       std::string_view fonte);

// Serialises, within this process, one named series of work per database (a follow-up that
// must not run twice at once over the same rows, a read-then-write that must not interleave).
// Taken and held as TravaNumeracao; re-entrant on one thread.
std::unique_lock<std::recursive_mutex> TravaSerie(const database::Connection& conexao,
                                                  std::string_view nome);

// Runs a posting's statements as one batch on `c` (nothing for none). When the batch fails it
// logs the database's reason and throws FalhaOperacao `falha`, or "SQL: " and the statements when
// `falha` is empty, with the DatabaseError as its cause, so that the app and the log see what
// failed.
void ExecutaLotePostagem(database::TConexaoPadrao& modulo, database::Connection& c,
                         const std::vector<std::string>& sql, const std::string& falha = {});

// A read's result: the JSON table result's text of the rows it found, or its Falha. A Falha
// without a motivo (no connection, or a read whose answer carries no reason) is answered as [];
// otherwise its reason goes into the error reply.
using ResultadoLeitura = Resultado<std::string>;

// A read in the read frame: the JSON table result (nulo true) of the statement `monta` builds for
// the connection's dialect; SemConexao without a connection; on failure `prefixo` and the reason
// (logged) as motivo.
ResultadoLeitura LeituraComErro(database::TConexaoPadrao& modulo, const std::string& banco,
                                const std::string& key, const std::string& prefixo,
                                const std::function<std::string(util::SqlDialect)>& monta,
                                const database::Params& params = {});

// The same for a statement built from the app's condition `filtro`.
using MontaLeituraFiltro = std::string (*)(util::SqlDialect, const std::string&);
ResultadoLeitura LeituraFiltroComErro(database::TConexaoPadrao& modulo, const std::string& banco,
                                      const std::string& filtro, const std::string& key,
                                      MontaLeituraFiltro monta, const char* prefixo);

// Parses a whole number (optional sign, digits only); false otherwise.
bool LeInteiro(std::string_view texto, long long& valor);
// Parses a decimal number with "." as separator (optional sign, digits, at most one point, at
// least one digit); false otherwise.
bool LeDecimal(std::string_view texto, double& valor);

}  // namespace velmora::operations
