#pragma once
// JSON rows to SQL write statements: one statement per row object, appended to the caller's list.
// The T-SQL rendering is the reference; the SQLite rendering writes the same three write modes in
// that dialect. Callers choose the dialect from the connection they will run the batch on.
//
// With key condition W, column list C, value list V and set list S of a row, the SQLite forms are
// (each entry ends with ";", since SQLite needs it between the statements of a batch):
//   insert:  insert into [T] (C) select V where not exists (select 1 from [T] where W);
//   update:  the T-SQL text and ";" (" update [T] set S where W ;")
//   upsert:  update [T] set S where W; insert into [T] (C) select V where not exists (...);
//            -- both statements in ONE list entry, so the list still holds one entry per row;
//            the update runs first, so each expression value is evaluated by one statement only.
// Without keys, insert and upsert are the plain "insert into [T] (C) Values (V);"; an upsert
// whose every column is a key or excluded is the guarded insert alone. Identifiers are
// [bracketed] as in T-SQL, except that a name holding "]" is written "double-quoted" in SQLite
// (brackets there have no escape).
//
// Values: a JSON number is written with "." as decimal mark (NumberForSql), never with the
// application's decimal comma. When the destination knows the declared types of the table's
// columns (the SQLite backend), each value of a typed column is converted as SQL Server would
// convert the literal (sql_conversion.h): the converted number is written, and a value SQL Server
// refuses is written as conversao_recusada('<SQL Server's message>'), a function of the SQLite
// backend that fails the statement when it runs. The batch then fails at that statement, as it
// fails on SQL Server, and the caller's failure path is the same on both.
#include <boost/json.hpp>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "util/sql_conversion.h"

namespace velmora::util {
enum class SqlDialect { TSql, SQLite };

// The declared types of one table's columns, looked up by name without regard to letter case.
class TiposTabela {
 public:
  void Adiciona(std::string_view coluna, const SqlColumnType& tipo);
  // Null for a column that is unknown or takes any text.
  const SqlColumnType* Busca(std::string_view coluna) const;
  bool Vazia() const { return tipos_.empty(); }

 private:
  struct Hash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const;
  };
  struct Igual {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const;
  };
  std::unordered_map<std::string, SqlColumnType, Hash, Igual> tipos_;
};

// Where the declared types of a database's tables come from; one source serves one session.
class FonteTiposColunas {
 public:
  virtual ~FonteTiposColunas() = default;
  // The table's column types; null when they are not known (the values then go in unchecked).
  virtual const TiposTabela* TiposDaTabela(const std::string& tabela) = 0;
};

// Where the statements will run: the dialect and, where the database does not convert values as
// SQL Server does, the source of the column types. Converts from and to SqlDialect, so that code
// that only needs the dialect takes either.
struct DestinoSQL {
  DestinoSQL(SqlDialect d = SqlDialect::TSql, FonteTiposColunas* t = nullptr)  // NOLINT
      : dialect(d), tipos(t) {}
  operator SqlDialect() const { return dialect; }  // NOLINT
  SqlDialect dialect;
  FonteTiposColunas* tipos;
};

// Which columns may carry an SQL expression "(...)" written unchanged.
struct ColunasExpressao {
  enum class Modo { Nenhuma, Lista, Todas } modo = Modo::Nenhuma;
  std::vector<std::string> colunas;  // for Lista, matched case-insensitively
  static ColunasExpressao Nenhuma() { return {}; }
  static ColunasExpressao Todas() { return {Modo::Todas, {}}; }
  static ColunasExpressao Lista(std::vector<std::string> c) { return {Modo::Lista, std::move(c)}; }
};

// Each appends one statement per row; throws std::runtime_error with
// "Erro ao gerar SQL de INSERT na tabela [T]: <cause>" (UPDATE, UPSERT) on failure.
void GerarSQLInsert(const boost::json::array& rows, const std::string& tabela,
                    const std::vector<std::string>& chaves, std::vector<std::string>& sql,
                    const ColunasExpressao& expressoes = {}, DestinoSQL destino = {});
void GerarSQLUpdate(const boost::json::array& rows, const std::string& tabela,
                    const std::vector<std::string>& chaves,
                    const std::vector<std::string>& excluidos, std::vector<std::string>& sql,
                    const ColunasExpressao& expressoes = {}, DestinoSQL destino = {});
void GerarSQLUpsert(const boost::json::array& rows, const std::string& tabela,
                    const std::vector<std::string>& chaves,
                    const std::vector<std::string>& excluidos, std::vector<std::string>& sql,
                    const ColunasExpressao& expressoes = {}, DestinoSQL destino = {});

// The statements of rows [de, ate) only, as the function of `modo` writes them for the whole
// list (the same text per row, the same error with the row's place in the whole list), so that
// a long list can be written and run a piece at a time.
enum class ModoSQL { Insert, Update, Upsert };
void GerarSQLParte(ModoSQL modo, const boost::json::array& rows, size_t de, size_t ate,
                   const std::string& tabela, const std::vector<std::string>& chaves,
                   const std::vector<std::string>& excluidos, std::vector<std::string>& sql,
                   const ColunasExpressao& expressoes = {}, DestinoSQL destino = {});

// A value bound to a prepared statement's marker: null, or the text the statement's literal
// would hold.
struct ValorLigado {
  bool nulo = true;
  std::string texto;
};

// The SQLite statements of GerarSQLParte for one row, with markers ?N in place of the values, for
// a session that prepares them once and runs them per row. `valores` gets the row's values in its
// column order (?N is the N-th column; a key condition names the key's column), each converted
// as the literal would be; `forma` gets what the texts depend on (the row's column names), so
// that rows of one `forma` share their statements. False, with nothing to bind, for a row that
// goes as the text statement instead: a value SQL Server refuses (its failure is the text's), a
// key without a value, an expression value, a text holding NUL, an update without columns to set.
bool GerarValoresLigados(ModoSQL modo, const boost::json::object& row,
                         const std::vector<std::string>& chaves,
                         const std::vector<std::string>& excluidos,
                         const ColunasExpressao& expressoes, const TiposTabela* tipos,
                         std::string& forma, std::vector<ValorLigado>& valores);
// The statements (one, or two for an upsert: the update, then the guarded insert), without ";",
// for rows of the `forma` of `row` that GerarValoresLigados accepted.
std::vector<std::string> GerarSQLLigado(ModoSQL modo, const boost::json::object& row,
                                        const std::string& tabela,
                                        const std::vector<std::string>& chaves,
                                        const std::vector<std::string>& excluidos);

// Joins a statement list into one batch text, each statement followed by CR LF.
std::string JuntaSQL(const std::vector<std::string>& sql);

}  // namespace velmora::util
