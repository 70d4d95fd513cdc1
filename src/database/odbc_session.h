#pragma once
// Internals shared by the ODBC connection and its queries (not for other modules).
// Statement texts, connection strings and messages go through the wide (W) calls: Windows'
// driver manager converts the ANSI ones by the code page (and Wine's lacks some of them), and
// unixODBC's SQLWCHAR is UTF-16 as well, so one path serves both.
#ifdef _WIN32
#include <windows.h>  // sql.h needs its types
#endif
#include <sql.h>
#include <sqlext.h>

#include <atomic>
#include <string>
#include <string_view>

#include "database/connection.h"

namespace velmora::database {
// One ODBC connection handle. Queries hold the session, so it is disconnected only after the
// last of them is gone.
struct OdbcSession {
  SQLHDBC dbc = SQL_NULL_HDBC;
  bool connected = false;
  util::SqlDialect dialect = util::SqlDialect::TSql;
  bool sqlServer = false;  // the DBMS reports itself as SQL Server
  std::atomic<int> openQueries{0};
  std::atomic<bool> broken{false};  // a connection-level failure was seen
  bool inTransaction = false;
  bool serialConnects = false;  // the driver's connect and disconnect run one at a time

  OdbcSession();
  ~OdbcSession();
  OdbcSession(const OdbcSession&) = delete;
  OdbcSession& operator=(const OdbcSession&) = delete;
};

// The process's ODBC environment (ODBC 3, created once).
SQLHENV OdbcEnvironment();

// The first diagnostic record of a handle as a DatabaseError (message in UTF-8).
DatabaseError OdbcError(SQLSMALLINT handleType, SQLHANDLE handle, std::string_view fallback);
// Throws OdbcError unless rc succeeded; marks the session broken on connection-level states.
void CheckOdbc(SQLRETURN rc, SQLSMALLINT handleType, SQLHANDLE handle, OdbcSession* session,
               std::string_view what);

std::string FromWide(const SQLWCHAR* text, size_t length);

// A statement handle freed on destruction.
class OdbcStatement {
 public:
  explicit OdbcStatement(OdbcSession& session);
  ~OdbcStatement();
  OdbcStatement(const OdbcStatement&) = delete;
  OdbcStatement& operator=(const OdbcStatement&) = delete;
  SQLHSTMT get() const { return stmt_; }
  SQLHSTMT release() {
    SQLHSTMT s = stmt_;
    stmt_ = SQL_NULL_HSTMT;
    return s;
  }

 private:
  SQLHSTMT stmt_ = SQL_NULL_HSTMT;
};

// Builds the forward-only cursor over the current result set of `stmt` (which it then owns).
std::unique_ptr<Query> MakeOdbcQuery(std::shared_ptr<OdbcSession> session, SQLHSTMT stmt);

}  // namespace velmora::database
