#pragma once
// The database session interface shared by the backends (SQLite native, ODBC) and by the
// connection objects that the connection module hands out.
//
// A Connection is used by one thread at a time; nothing here locks. A Query borrows its
// connection and must be destroyed before the connection is closed or reused (backends keep
// the physical session alive while a query exists, so a late destruction is safe but the
// session is then not reused).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "util/datetime.h"
#include "util/sql_builder.h"

namespace velmora::database {
// A database failure; what() is the server's (or the layer's) message, ready to be logged after
// the caller's prefix. SqlState() and NativeError() are the driver's diagnostic (empty and 0 when
// the failure is the layer's own); a layer that adds its prefix keeps both.
class DatabaseError : public std::runtime_error {
 public:
  explicit DatabaseError(const std::string& message, std::string sqlState = {},
                         long nativeError = 0)
      : std::runtime_error(message), sqlState_(std::move(sqlState)), nativeError_(nativeError) {}
  // The same failure with `prefixo` before its message.
  DatabaseError ComPrefixo(const std::string& prefixo) const {
    return DatabaseError(prefixo + what(), sqlState_, nativeError_);
  }
  const std::string& SqlState() const { return sqlState_; }
  long NativeError() const { return nativeError_; }

 private:
  std::string sqlState_;
  long nativeError_ = 0;
};

// Throws `e` again with `prefixo` before its message: a DatabaseError as a DatabaseError (its
// SQLSTATE and native code kept), anything else as std::runtime_error.
[[noreturn]] inline void RelancaComPrefixo(const std::string& prefixo, const std::exception& e) {
  if (const auto* banco = dynamic_cast<const DatabaseError*>(&e)) throw banco->ComPrefixo(prefixo);
  throw std::runtime_error(prefixo + e.what());
}

// How a column's values are written in the JSON table result.
enum class ColumnKind {
  Integer,    // plain decimal
  Decimal,    // float, money, decimal, numeric: DecimalSQL
  Single,     // single-precision real: decimal comma
  DateTime,   // "dd/mm/yyyy hh:mm:ss", time left out at midnight
  Date,       // "dd/mm/yyyy"
  Time,       // "hh:mm:ss"
  Bit,        // "True" / "False"
  FixedText,  // char/nchar: trailing blanks removed
  Text,       // as stored
  Binary,     // upper-case hexadecimal
};

struct ColumnInfo {
  std::string name;  // as the server reports it (alias included)
  ColumnKind kind = ColumnKind::Text;
};

// A date-time parameter (kept apart from double so overloads stay unambiguous).
struct DateTimeValue {
  util::TDateTime value = 0;
};

using ParamValue = std::variant<std::monostate, int64_t, double, std::string, DateTimeValue, bool>;

// A value bound to a named parameter ":name" of the statement text. Names are matched
// case-insensitively; one name may occur several times in the text.
struct Param {
  std::string name;
  ParamValue value;
};
using Params = std::vector<Param>;

inline Param TextParam(std::string name, std::string value) {
  return {std::move(name), std::move(value)};
}
inline Param IntParam(std::string name, int64_t value) { return {std::move(name), value}; }
inline Param FloatParam(std::string name, double value) { return {std::move(name), value}; }
inline Param DateTimeParam(std::string name, util::TDateTime value) {
  return {std::move(name), DateTimeValue{value}};
}
inline Param BoolParam(std::string name, bool value) { return {std::move(name), value}; }
inline Param NullParam(std::string name) { return {std::move(name), std::monostate{}}; }

// One value of the current row, read in one call: what the display text needs of it.
struct CellValue {
  bool null = true;
  ColumnKind kind = ColumnKind::Text;  // as ValueKind gives it
  int64_t integer = 0;                 // Integer
  double real = 0;                     // Decimal, Single
  bool bit = false;                    // Bit
  bool dateOk = false;                 // DateTime, Date, Time: `date` holds it
  util::DateTimeParts date;
  // Text, FixedText, Binary, and a date that is not readable as one (as stored); valid until
  // the next call on the query.
  std::string_view text;
};

// A forward-only cursor over one result set. Accessors read the current row (after Next()
// returned true); a column index is 0-based.
class Query {
 public:
  virtual ~Query() = default;
  virtual const std::vector<ColumnInfo>& Columns() const = 0;
  // Moves to the next row; false after the last one.
  virtual bool Next() = 0;
  virtual bool IsNull(size_t col) = 0;
  // The kind of the current value: the column's kind, except where the backend stores a value
  // that does not fit it (SQLite's typeless columns), which is then written as what it is.
  virtual ColumnKind ValueKind(size_t col) = 0;
  virtual int64_t AsInt64(size_t col) = 0;
  virtual double AsDouble(size_t col) = 0;
  virtual bool AsBool(size_t col) = 0;
  // The value as text (UTF-8), valid until the next call on this query.
  virtual std::string_view AsText(size_t col) = 0;
  // False when the value is not a readable date, time or date-time.
  virtual bool AsDateTime(size_t col, util::DateTimeParts& out) = 0;
  // Null, kind and value of column `col` at once (result writers read every cell: a backend
  // answers this without asking its cursor the same things several times).
  virtual void Read(size_t col, CellValue& out);

  // Index of the column with that name (case-insensitive), or -1.
  int ColumnIndex(std::string_view name) const;
  // The value's display text (empty for null), as the JSON table result writes it before
  // escaping.
  std::string DisplayText(size_t col);
  std::string DisplayText(std::string_view columnName);
};

// A result without columns or rows (a statement text that returned no result set).
std::unique_ptr<Query> MakeEmptyQuery();

// A value bound to a prepared statement's marker: null, or a text the database reads as a
// string literal of that text would be read (the column's affinity applies on SQLite).
using BoundValue = util::ValorLigado;

// One statement prepared once and run many times with values bound to its markers ?1..?n
// ("?N" may occur several times; a value whose number the text does not use is not bound).
// Borrows its connection: destroy it before the connection is closed, and use it on the
// connection's thread only.
class PreparedStatement {
 public:
  virtual ~PreparedStatement() = default;
  // Runs the statement once with values[N-1] bound to ?N, discarding any result. Throws
  // DatabaseError with the database's message, as ExecuteBatch would for the same statement.
  virtual void Execute(const std::vector<BoundValue>& values) = 0;
};

class Connection : public util::FonteTiposColunas {
 public:
  ~Connection() override = default;

  // Opens a session from a connection definition
  // ("Database=...;User_Name=...;Password=...;Server=...;DriverID=...;MARS=Yes"). Throws
  // DatabaseError. Opening an open connection closes it first.
  virtual void Open(const std::string& definition) = 0;
  virtual void Close() = 0;
  virtual bool IsOpen() const = 0;
  // The definition the connection was last opened with.
  virtual const std::string& Definition() const = 0;
  virtual util::SqlDialect Dialect() const = 0;

  // Runs a statement text as one batch (several statements allowed), discarding any result.
  virtual void ExecuteBatch(std::string_view sql, const Params& params = {}) = 0;
  // Runs a statement text and returns its first result set.
  virtual std::unique_ptr<Query> OpenQuery(std::string_view sql, const Params& params = {}) = 0;
  // One statement (no batch) prepared for repeated runs; null where the backend runs statement
  // texts only (the caller then writes its statements as texts). Throws DatabaseError when the
  // statement does not prepare.
  virtual std::unique_ptr<PreparedStatement> Prepare(std::string_view sql);

  virtual void StartTransaction() = 0;
  virtual void Commit() = 0;
  virtual void Rollback() = 0;
  virtual bool InTransaction() const = 0;

  // Brings the session back to its state after login (no transaction, default options) so
  // that another user can take it. False when the session is not fit for reuse.
  virtual bool ResetState() = 0;
  // Ends a user's use of a session that is to be kept idle: no transaction is left open. False
  // when the session is not fit to be kept. Session options stay as they are: ResetState
  // restores them when the session is taken again, right before its next use.
  virtual bool EndUse() = 0;
  // Hands back what the session caches for speed (pages of an embedded engine), while it
  // idles. Only for a session nobody is using.
  virtual void ReleaseMemory() {}

  // Where the statements built for this session run: its dialect and, on SQLite, this session as
  // the source of the tables' declared column types, so that the statement builders convert
  // values as SQL Server would (see DestinoSQL).
  virtual util::DestinoSQL Destino();
  // On SQLite the table's declared column types, read once per table and kept while the
  // database's schema stays the same (checked once per call); null on SQL Server, which converts
  // values itself, and when the types cannot be read.
  const util::TiposTabela* TiposDaTabela(const std::string& tabela) override;

 private:
  struct TypeCache;
  std::shared_ptr<TypeCache> types_;  // created on first use
};

// One unit of work on a connection. Outside a transaction it begins one and owns it: Commit()
// commits, leaving the scope without it rolls back. Inside a transaction already open it joins
// that one and leaves commit and rollback to its owner: a step that fails throws, and the owner
// undoes the whole unit. Not for use across threads.
class TransactionScope {
 public:
  explicit TransactionScope(Connection& c) : c_(c), owner_(!c.InTransaction()) {
    if (owner_) c_.StartTransaction();
  }
  ~TransactionScope() {
    if (!owner_ || done_) return;
    try {
      // Also when the database ended the transaction itself: the backend releases what it holds.
      c_.Rollback();
    } catch (...) {
      // The session is left to the pool, which discards a session it cannot reset.
    }
  }
  TransactionScope(const TransactionScope&) = delete;
  TransactionScope& operator=(const TransactionScope&) = delete;

  void Commit() {
    if (owner_ && !done_) c_.Commit();
    done_ = true;
  }
  bool Owner() const { return owner_; }

 private:
  Connection& c_;
  const bool owner_;
  bool done_ = false;
};

}  // namespace velmora::database
