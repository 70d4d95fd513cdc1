#include "database/odbc_connection.h"

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>

#include "database/connection_definition.h"
#include "database/database_metrics.h"
#include "database/database_settings.h"
#include "database/named_params.h"
#include "database/odbc_session.h"
#include "database/sql_dialect.h"
#include "database/sqlite_functions.h"
#include "util/file_io.h"
#include "util/text.h"
#include "util/utf8.h"

namespace velmora::database {

using namespace velmora::util;
using namespace velmora::core;
using namespace velmora::logging;

namespace {

bool StateIs(const std::string& state, const char* prefix) {
  return state.compare(0, std::strlen(prefix), prefix) == 0;
}

bool FileExists(const std::string& path) { return fileio::IsRegularFile(path); }

// The driver a connection string names, for the "driver not available" message.
std::string DriverName(const std::string& cs) {
  const std::string lower = AsciiLowerCopy(cs);
  size_t p = lower.find("driver=");
  if (p == std::string::npos) return {};
  p += 7;
  if (p < cs.size() && cs[p] == '{') {
    size_t e = cs.find('}', p);
    return cs.substr(p + 1, e == std::string::npos ? std::string::npos : e - p - 1);
  }
  size_t e = cs.find(';', p);
  return cs.substr(p, e == std::string::npos ? std::string::npos : e - p);
}

// The SQLite ODBC driver keeps the connections of its environment in a list that its connect and
// disconnect change without a lock (it crashed walking that list inside SQLDriverConnect while
// other threads connected and disconnected after pool resets). Its connects and disconnects are
// therefore taken one at a time. Other drivers (FreeTDS) go in parallel: a slow login must not
// hold the rest.
std::mutex& SerialDriverMutex() {
  static std::mutex m;
  return m;
}
bool DriverNeedsSerialConnects(const std::string& cs) {
  return AsciiLowerCopy(DriverName(cs)).find("sqlite") != std::string::npos;
}

// Buffers of bound parameters; they must stay in place until the statement has run.
struct BoundParam {
  std::u16string text;
  int64_t integer = 0;
  double number = 0;
  SQL_TIMESTAMP_STRUCT timestamp{};
  unsigned char bit = 0;
  SQLLEN indicator = 0;
};

void BindParams(OdbcSession& session, SQLHSTMT stmt, const PositionalSql& positional,
                const Params& params, std::deque<BoundParam>& buffers) {
  std::vector<const ParamValue*> values = OrdenaParametros(positional, params);
  for (size_t i = 0; i < values.size(); ++i) {
    const ParamValue& v = *values[i];
    BoundParam& b = buffers.emplace_back();
    const SQLUSMALLINT n = static_cast<SQLUSMALLINT>(i + 1);
    SQLRETURN rc;
    if (std::holds_alternative<std::monostate>(v)) {
      b.indicator = SQL_NULL_DATA;
      rc = SQLBindParameter(stmt, n, SQL_PARAM_INPUT, SQL_C_WCHAR, SQL_WVARCHAR, 1, 0, nullptr, 0,
                            &b.indicator);
    } else if (auto* iv = std::get_if<int64_t>(&v)) {
      b.integer = *iv;
      rc = SQLBindParameter(stmt, n, SQL_PARAM_INPUT, SQL_C_SBIGINT, SQL_BIGINT, 0, 0, &b.integer,
                            0, &b.indicator);
    } else if (auto* dv = std::get_if<double>(&v)) {
      b.number = *dv;
      rc = SQLBindParameter(stmt, n, SQL_PARAM_INPUT, SQL_C_DOUBLE, SQL_DOUBLE, 15, 0, &b.number, 0,
                            &b.indicator);
    } else if (auto* bv = std::get_if<bool>(&v)) {
      b.bit = *bv ? 1 : 0;
      rc = SQLBindParameter(stmt, n, SQL_PARAM_INPUT, SQL_C_BIT, SQL_BIT, 1, 0, &b.bit, 0,
                            &b.indicator);
    } else if (auto* tv = std::get_if<DateTimeValue>(&v)) {
      DateTimeParts p = DecodeDateTime(tv->value);
      if (session.dialect == SqlDialect::SQLite) {
        // SQLite keeps date-times as text; the same text the native backend writes.
        char buf[32];
        std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", p.year, p.month, p.day,
                      p.hour, p.minute, p.second);
        b.text = Utf8ToUtf16(buf);
        b.indicator = static_cast<SQLLEN>(b.text.size() * sizeof(SQLWCHAR));
        rc = SQLBindParameter(stmt, n, SQL_PARAM_INPUT, SQL_C_WCHAR, SQL_WVARCHAR, b.text.size(), 0,
                              b.text.data(), b.indicator, &b.indicator);
      } else {
        b.timestamp.year = static_cast<SQLSMALLINT>(p.year);
        b.timestamp.month = static_cast<SQLUSMALLINT>(p.month);
        b.timestamp.day = static_cast<SQLUSMALLINT>(p.day);
        b.timestamp.hour = static_cast<SQLUSMALLINT>(p.hour);
        b.timestamp.minute = static_cast<SQLUSMALLINT>(p.minute);
        b.timestamp.second = static_cast<SQLUSMALLINT>(p.second);
        b.timestamp.fraction = static_cast<SQLUINTEGER>(p.millisecond) * 1000000u;
        rc = SQLBindParameter(stmt, n, SQL_PARAM_INPUT, SQL_C_TYPE_TIMESTAMP, SQL_TYPE_TIMESTAMP,
                              23, 3, &b.timestamp, 0, &b.indicator);
      }
    } else {
      b.text = Utf8ToUtf16(std::get<std::string>(v));
      b.indicator = static_cast<SQLLEN>(b.text.size() * sizeof(SQLWCHAR));
      // Declared nvarchar(4000) whatever the length up to it (nvarchar(max) beyond): the
      // declaration is part of the statement SQL Server caches a plan for, so a length of each
      // value's own would give every statement a plan per length of its texts.
      const bool longText = b.text.size() > 4000;
      const SQLULEN size = longText ? b.text.size() : 4000;
      rc = SQLBindParameter(stmt, n, SQL_PARAM_INPUT, SQL_C_WCHAR,
                            longText ? SQL_WLONGVARCHAR : SQL_WVARCHAR, size, 0, b.text.data(),
                            b.indicator, &b.indicator);
    }
    CheckOdbc(rc, SQL_HANDLE_STMT, stmt, &session, "Falha ao associar parâmetro");
  }
}

// Runs the text on a new statement; the statement is left on its first result.
std::unique_ptr<OdbcStatement> Execute(OdbcSession& session, std::string_view sql,
                                       const Params& params, SQLRETURN& rc) {
  if (!session.connected) throw DatabaseError("Conexão fechada.");
  auto stmt = std::make_unique<OdbcStatement>(session);
  const int timeout = ConfiguracaoBanco().queryTimeoutSeconds;
  if (timeout > 0)
    SQLSetStmtAttr(stmt->get(), SQL_ATTR_QUERY_TIMEOUT,
                   reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(timeout)), 0);
  PositionalSql positional = ConverteParametros(sql);
  std::deque<BoundParam> buffers;
  BindParams(session, stmt->get(), positional, params, buffers);
  std::u16string text = Utf8ToUtf16(positional.text);
  rc = SQLExecDirectW(stmt->get(), reinterpret_cast<SQLWCHAR*>(text.data()),
                      static_cast<SQLINTEGER>(text.size()));
  if (rc != SQL_NO_DATA) CheckOdbc(rc, SQL_HANDLE_STMT, stmt->get(), &session, "Falha ao executar");
  return stmt;
}

// The statement texts write dates as "dd/mm/yyyy", and SQL Server reads such a literal by the
// session's DATEFORMAT, which otherwise follows the login's language. Every SQL Server session is
// set to day-month-year when it connects and again when it is reset for its next user (a
// client's own SQL may have changed it meanwhile); parking it idle leaves it alone.
void AjustaSessao(OdbcSession& session) {
  if (!session.sqlServer) return;
  SQLRETURN rc;
  Execute(session, sql_dialect::kSqlServerDateFormat, {}, rc);
}

}  // namespace

OdbcConnection::OdbcConnection() = default;

OdbcConnection::~OdbcConnection() { Close(); }

void OdbcConnection::Open(const std::string& definition) {
  Close();
  ConnectionDefinition def = LeDefinicaoConexao(definition);
  const BackendKind backend = BackendOf(def);
  if (backend == BackendKind::SQLite)
    throw DatabaseError("Instância SQLite não é aberta por ODBC: \"" + def.server + "\".");
  if (backend == BackendKind::OdbcSQLite && !FileExists(CaminhoBancoSQLite(def)))
    throw DatabaseError("Banco de dados \"" + def.database + "\" não encontrado.");
  OpenConnectionString(TraduzDefinicaoODBC(def));
  definition_ = definition;
}

void OdbcConnection::OpenConnectionString(const std::string& cs) {
  Close();
  auto session = std::make_shared<OdbcSession>();
  const int loginTimeout = ConfiguracaoBanco().loginTimeoutSeconds;
  if (loginTimeout > 0)
    SQLSetConnectAttr(session->dbc, SQL_ATTR_LOGIN_TIMEOUT,
                      reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(loginTimeout)), 0);
  std::u16string wide = Utf8ToUtf16(cs);
  session->serialConnects = DriverNeedsSerialConnects(cs);
  std::unique_lock<std::mutex> serial;
  if (session->serialConnects) serial = std::unique_lock<std::mutex>(SerialDriverMutex());
  SQLRETURN rc = SQLDriverConnectW(session->dbc, nullptr, reinterpret_cast<SQLWCHAR*>(wide.data()),
                                   static_cast<SQLSMALLINT>(wide.size()), nullptr, 0, nullptr,
                                   SQL_DRIVER_NOPROMPT);
  if (serial.owns_lock()) serial.unlock();
  if (!SQL_SUCCEEDED(rc)) {
    DatabaseError err = OdbcError(SQL_HANDLE_DBC, session->dbc, "Falha ao conectar");
    if (StateIs(err.SqlState(), "IM002") || StateIs(err.SqlState(), "01000"))
      throw DatabaseError("Driver ODBC \"" + DriverName(cs) + "\" não disponível: " + err.what(),
                          err.SqlState());
    throw err;
  }
  session->connected = true;
  DatabaseCounters().sessionsOpen.Add();
  DatabaseCounters().sessionsOpened.Add();
  SQLWCHAR name[128] = {};
  SQLSMALLINT len = 0;
  if (SQL_SUCCEEDED(SQLGetInfoW(session->dbc, SQL_DBMS_NAME, name, sizeof name, &len))) {
    std::string dbms = FromWide(name, static_cast<size_t>(len) / sizeof(SQLWCHAR));
    if (dbms.find("SQLite") != std::string::npos) session->dialect = SqlDialect::SQLite;
    session->sqlServer = dbms.find("SQL Server") != std::string::npos;
  }
  AjustaSessao(*session);  // a failure disconnects the session on the way out
  session_ = std::move(session);
  definition_.clear();
}

void OdbcConnection::Close() {
  // Queries still open keep the session; it disconnects when the last of them goes.
  session_.reset();
}

// A session that saw a connection-level failure (a lost link, a cancelled statement) counts as
// closed: whoever holds it (a key's pool slot) connects anew instead of using it again.
bool OdbcConnection::IsOpen() const { return session_ && session_->connected && !session_->broken; }

SqlDialect OdbcConnection::Dialect() const {
  return session_ ? session_->dialect : SqlDialect::TSql;
}

void OdbcConnection::ExecuteBatch(std::string_view sql, const Params& params) {
  if (!session_) throw DatabaseError("Conexão fechada.");
  if (session_->dialect == SqlDialect::SQLite) {
    // The SQLite driver takes one statement per call: the batch runs statement by statement,
    // as the native backend runs it.
    for (std::string_view statement : DivideComandosSQLite(sql)) {
      SQLRETURN rc;
      Execute(*session_, statement, params, rc);
    }
    return;
  }
  SQLRETURN rc;
  auto stmt = Execute(*session_, sql, params, rc);
  // Later statements of a batch report their errors as their results are reached.
  for (;;) {
    rc = SQLMoreResults(stmt->get());
    if (rc == SQL_NO_DATA) break;
    CheckOdbc(rc, SQL_HANDLE_STMT, stmt->get(), session_.get(), "Falha ao executar");
  }
}

std::unique_ptr<Query> OdbcConnection::OpenQuery(std::string_view sql, const Params& params) {
  if (!session_) throw DatabaseError("Conexão fechada.");
  SQLRETURN rc;
  auto stmt = Execute(*session_, sql, params, rc);
  for (;;) {
    SQLSMALLINT columns = 0;
    if (rc != SQL_NO_DATA) {
      CheckOdbc(SQLNumResultCols(stmt->get(), &columns), SQL_HANDLE_STMT, stmt->get(),
                session_.get(), "Falha ao ler o resultado");
      if (columns > 0) return MakeOdbcQuery(session_, stmt->release());
    }
    rc = SQLMoreResults(stmt->get());
    if (rc == SQL_NO_DATA) return MakeEmptyQuery();
    CheckOdbc(rc, SQL_HANDLE_STMT, stmt->get(), session_.get(), "Falha ao executar");
  }
}

void OdbcConnection::StartTransaction() {
  if (!session_) throw DatabaseError("Conexão fechada.");
  if (session_->inTransaction) throw DatabaseError("Transação já iniciada.");
  CheckOdbc(SQLSetConnectAttr(session_->dbc, SQL_ATTR_AUTOCOMMIT,
                              reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0),
            SQL_HANDLE_DBC, session_->dbc, session_.get(), "Falha ao iniciar transação");
  session_->inTransaction = true;
}

namespace {

void EndTransaction(OdbcSession& s, SQLSMALLINT completion) {
  if (!s.inTransaction) return;
  SQLRETURN rc = SQLEndTran(SQL_HANDLE_DBC, s.dbc, completion);
  // Back to autocommit whatever happened, so the session never keeps a transaction open.
  SQLRETURN rc2 = SQLSetConnectAttr(s.dbc, SQL_ATTR_AUTOCOMMIT,
                                    reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON), 0);
  s.inTransaction = false;
  CheckOdbc(rc, SQL_HANDLE_DBC, s.dbc, &s, "Falha ao encerrar transação");
  if (!SQL_SUCCEEDED(rc2)) s.broken = true;
}

}  // namespace

void OdbcConnection::Commit() {
  if (!session_) throw DatabaseError("Conexão fechada.");
  EndTransaction(*session_, SQL_COMMIT);
}

void OdbcConnection::Rollback() {
  if (!session_) throw DatabaseError("Conexão fechada.");
  EndTransaction(*session_, SQL_ROLLBACK);
}

bool OdbcConnection::InTransaction() const { return session_ && session_->inTransaction; }

bool OdbcConnection::EndUse() {
  if (!session_ || !session_->connected || session_->broken || session_->openQueries > 0)
    return false;
  try {
    Rollback();
  } catch (const DatabaseError&) {
    return false;
  }
  SQLUINTEGER dead = SQL_CD_FALSE;
  if (SQL_SUCCEEDED(
          SQLGetConnectAttr(session_->dbc, SQL_ATTR_CONNECTION_DEAD, &dead, 0, nullptr)) &&
      dead == SQL_CD_TRUE)
    return false;
  return !session_->broken;
}

bool OdbcConnection::ResetState() {
  if (!EndUse()) return false;
  try {
    AjustaSessao(*session_);
  } catch (const DatabaseError&) {
    return false;
  }
  return !session_->broken;
}

// ---- session internals ----

SQLHENV OdbcEnvironment() {
  static SQLHENV env = [] {
#ifndef _WIN32
    // Drivers that are not Unicode drivers (the SQLite one) get statement texts converted to
    // the C library's character set: in the "C" locale accented literals would be mangled.
    // (Windows' driver manager converts by the ANSI code page instead, whatever the locale.)
    const char* ctype = std::setlocale(LC_CTYPE, nullptr);
    if (ctype && (std::strcmp(ctype, "C") == 0 || std::strcmp(ctype, "POSIX") == 0))
      std::setlocale(LC_CTYPE, "C.UTF-8");
#endif
    SQLHENV h = SQL_NULL_HENV;
    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &h);
    SQLSetEnvAttr(h, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    return h;
  }();
  return env;
}

std::vector<std::string> DriversOdbc() {
  std::vector<std::string> nomes;
  SQLWCHAR descricao[512];
  SQLWCHAR atributos[2048];
  SQLSMALLINT tamDescricao = 0;
  SQLSMALLINT tamAtributos = 0;
  SQLUSMALLINT direcao = SQL_FETCH_FIRST;
  while (SQL_SUCCEEDED(SQLDriversW(OdbcEnvironment(), direcao, descricao, 512, &tamDescricao,
                                   atributos, 2048, &tamAtributos))) {
    const size_t n = static_cast<size_t>(std::clamp<SQLSMALLINT>(tamDescricao, 0, 511));
    nomes.push_back(FromWide(descricao, n));
    direcao = SQL_FETCH_NEXT;
  }
  return nomes;
}

OdbcSession::OdbcSession() {
  if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_DBC, OdbcEnvironment(), &dbc)))
    throw DatabaseError("Falha ao alocar conexão ODBC.");
}

OdbcSession::~OdbcSession() {
  if (connected) {
    if (inTransaction) SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_ROLLBACK);
    std::unique_lock<std::mutex> serial;
    if (serialConnects) serial = std::unique_lock<std::mutex>(SerialDriverMutex());
    SQLDisconnect(dbc);
    DatabaseCounters().sessionsOpen.Sub();
  }
  SQLFreeHandle(SQL_HANDLE_DBC, dbc);
}

OdbcStatement::OdbcStatement(OdbcSession& session) {
  SQLRETURN rc = SQLAllocHandle(SQL_HANDLE_STMT, session.dbc, &stmt_);
  CheckOdbc(rc, SQL_HANDLE_DBC, session.dbc, &session, "Falha ao alocar comando");
}

OdbcStatement::~OdbcStatement() {
  if (stmt_ != SQL_NULL_HSTMT) SQLFreeHandle(SQL_HANDLE_STMT, stmt_);
}

std::string FromWide(const SQLWCHAR* text, size_t length) {
  static_assert(sizeof(SQLWCHAR) == sizeof(char16_t));
  return Utf16ToUtf8(std::u16string_view(reinterpret_cast<const char16_t*>(text), length));
}

DatabaseError OdbcError(SQLSMALLINT handleType, SQLHANDLE handle, std::string_view fallback) {
  SQLWCHAR state[6] = {};
  SQLINTEGER native = 0;
  SQLWCHAR message[1024] = {};
  SQLSMALLINT length = 0;
  SQLRETURN rc = SQLGetDiagRecW(handleType, handle, 1, state, &native, message,
                                static_cast<SQLSMALLINT>(std::size(message)), &length);
  if (!SQL_SUCCEEDED(rc)) return DatabaseError(std::string(fallback) + ".");
  size_t n = std::min<size_t>(static_cast<size_t>(length), std::size(message) - 1);
  return DatabaseError(FromWide(message, n), FromWide(state, 5), static_cast<long>(native));
}

namespace {

// Whether a failure left the session unusable: the link is gone, or a statement was cancelled
// by its time-out. FreeTDS reports a connection lost in the middle of a result only as an
// informational record ("Unexpected EOF from the server", 01000, native 20017), so the driver
// is asked whether the connection is dead as well (it answers from its own state, no round
// trip).
bool SessionUnusable(const std::string& state, OdbcSession& session) {
  if (StateIs(state, "08") || StateIs(state, "HYT")) return true;
  SQLUINTEGER dead = SQL_CD_FALSE;
  return SQL_SUCCEEDED(
             SQLGetConnectAttr(session.dbc, SQL_ATTR_CONNECTION_DEAD, &dead, 0, nullptr)) &&
         dead == SQL_CD_TRUE;
}

}  // namespace

void CheckOdbc(SQLRETURN rc, SQLSMALLINT handleType, SQLHANDLE handle, OdbcSession* session,
               std::string_view what) {
  if (SQL_SUCCEEDED(rc)) return;
  DatabaseError err = OdbcError(handleType, handle, what);
  if (session && session->connected && SessionUnusable(err.SqlState(), *session))
    session->broken = true;
  throw err;
}

}  // namespace velmora::database
