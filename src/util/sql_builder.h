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
#include <boost/json.hpp>
#include <string>
#include <vector>

enum class SqlDialect { TSql, SQLite };

// Which columns may carry an SQL expression "(...)" written unchanged.
struct ColunasExpressao {
  enum class Modo { Nenhuma, Lista, Todas } modo = Modo::Nenhuma;
  std::vector<std::string> colunas;  // for Lista, matched case-insensitively
  static ColunasExpressao Nenhuma() { return {}; }
  static ColunasExpressao Todas() { return {Modo::Todas, {}}; }
  static ColunasExpressao Lista(std::vector<std::string> c) { return {Modo::Lista, std::move(c)}; }
};

// Each returns true and appends one statement per row; throws std::runtime_error with
// "Erro ao gerar SQL de INSERT na tabela [T]: <cause>" (UPDATE, UPSERT) on failure.
bool GerarSQLInsert(const boost::json::array& rows, const std::string& tabela,
                    const std::vector<std::string>& chaves, std::vector<std::string>& sql,
                    const ColunasExpressao& expressoes = {}, SqlDialect dialect = SqlDialect::TSql);
bool GerarSQLUpdate(const boost::json::array& rows, const std::string& tabela,
                    const std::vector<std::string>& chaves,
                    const std::vector<std::string>& excluidos, std::vector<std::string>& sql,
                    const ColunasExpressao& expressoes = {}, SqlDialect dialect = SqlDialect::TSql);
bool GerarSQLUpsert(const boost::json::array& rows, const std::string& tabela,
                    const std::vector<std::string>& chaves,
                    const std::vector<std::string>& excluidos, std::vector<std::string>& sql,
                    const ColunasExpressao& expressoes = {}, SqlDialect dialect = SqlDialect::TSql);

// Joins a statement list into one batch text, each statement followed by CR LF.
std::string JuntaSQL(const std::vector<std::string>& sql);
