#pragma once
// TdsServer: a SQL Server played inside the test process, so the ODBC backend can be run through
// the real FreeTDS driver. It speaks the part of TDS 7.3/7.4 that FreeTDS uses: pre-login
// without encryption, login (accepted, or refused with error 18456), SQL batches, RPC requests
// (sp_executesql and friends, parameters decoded), transaction-manager requests (begin, commit,
// rollback, with transaction descriptors) and attention (cancel). It listens on 127.0.0.1 on a
// free port; every connection is served by a thread of its own.
//
//   TdsServer sql;                                          // stops at scope end
//   sql.login("VelmoraAdm", "segredo");                     // only these credentials log in
//   using A = TdsServer::Answer;
//   sql.on("FROM PRODUTO", A::Rows({{"COD_PROD", "int"}, {"DESCRICAO", "varchar(40)"}},
//                                  {{"1", "Arroz"}, {"2", std::nullopt}}));
//   sql.once("^UPDATE PRODUTO", A::Fail("Deadlock", 1205, 13));   // next match only
//   sql.on("WAITFOR", A::Count(0).after(std::chrono::seconds(5)));  // a slow statement
//   sql.on("FROM ITENS", A::Rows(cols, rows).dropMidway());        // connection lost mid-result
//
// Patterns are regular expressions (ECMAScript, case-insensitive) searched in the statement
// text: a batch's text, or the statement of an RPC (sp_executesql's first parameter). Answers
// are looked for in the once-queue first (in the order given), then among the standing answers
// (the latest given first), then the default (a DONE with row count 1).
//
// Column types are written the way T-SQL declares them: int, smallint, tinyint, bigint, bit,
// decimal(p,s), numeric(p,s), money, smallmoney, float, real, char(n), varchar(n|max), nchar(n),
// nvarchar(n|max), varbinary(n), datetime, smalldatetime, date, time(s), datetime2(s),
// uniqueidentifier. Values are texts in SQL Server's own literal forms ("12.5000",
// "2024-03-05 08:15:30.123", "08:15:30.1234567", "6F9619FF-8B86-D011-B42D-00C04FC964FF", bit
// "1"/"0", varbinary in hex); std::nullopt is NULL.
//
// Every request is recorded (requests(), statements(), transcript()) with the session (one per
// physical connection, numbered from 1 in login order) it came on, and the session's SET options
// (IDENTITY_INSERT, DATEFORMAT) in force for it.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class TdsServer {
 public:
  static constexpr std::chrono::milliseconds kBound{10000};

  using Value = std::optional<std::string>;
  using Row = std::vector<Value>;

  struct Column {
    std::string name;
    std::string type;
  };
  struct ResultSet {
    std::vector<Column> columns;
    std::vector<Row> rows;
  };
  struct Error {
    int number = 50000;
    int severity = 16;
    int state = 1;
    std::string message;
  };

  struct Answer {
    std::vector<ResultSet> results;  // each ends with a DONE counting its rows
    int64_t rowCount = 1;            // the DONE's count when there are no result sets
    std::optional<Error> error;      // sent after the result sets
    std::chrono::milliseconds delay{0};
    bool drop = false;  // the connection is closed halfway through the answer

    static Answer Rows(std::vector<Column> columns, std::vector<Row> rows);
    static Answer Count(int64_t n);
    static Answer Fail(std::string message, int number = 50000, int severity = 16, int state = 1);
    Answer& then(std::vector<Column> columns, std::vector<Row> rows);  // one more result set
    Answer& after(std::chrono::milliseconds d) {
      delay = d;
      return *this;
    }
    Answer& dropMidway() {
      drop = true;
      return *this;
    }
  };

  enum class Kind { Login, Batch, Rpc, Begin, Commit, Rollback, Attention };

  struct Param {
    std::string name;  // "@P1"; empty for the unnamed parameters of a system procedure
    std::string type;  // as T-SQL declares it: "bigint", "nvarchar(4000)", "datetime2(3)"...
    Value value;       // its text (the forms above), std::nullopt for NULL
  };

  struct Request {
    Kind kind = Kind::Batch;
    int session = 0;
    std::string text;           // batch text, the RPC's statement, the login's user name
    std::string procedure;      // RPC: "sp_executesql", "sp_prepare", ... (by name or by id)
    std::string definitions;    // sp_executesql/sp_prepare: the parameter declarations
    std::vector<Param> params;  // RPC: the statement's parameters (declarations excluded)
    uint64_t transaction = 0;   // the transaction descriptor the request carried
    bool beginAnother = false;  // commit/rollback asking for a new transaction at once
    std::string database;       // login: the database asked for
    // The session's SET options when the request arrived, as SQL Server keeps them: set by a
    // batch, they last for the session; set inside an RPC (sp_executesql), they end with it.
    std::string identityInsert;  // the table IDENTITY_INSERT is on for ("" when off)
    std::string dateFormat;      // SET DATEFORMAT's value ("" before any)
    std::chrono::steady_clock::time_point arrived;
  };

  TdsServer();
  ~TdsServer();
  TdsServer(const TdsServer&) = delete;
  TdsServer& operator=(const TdsServer&) = delete;

  uint16_t port() const;
  // The server as a connection definition names it: "127.0.0.1,<port>".
  std::string server() const;

  // Only this user name and password log in (by default any login is accepted).
  void login(std::string user, std::string password);

  void on(const std::string& pattern, Answer answer);
  void once(const std::string& pattern, Answer answer);
  void setDefault(Answer answer);
  // A pattern that matches `text` literally.
  static std::string Literal(const std::string& text);

  std::vector<Request> requests() const;
  // Batches and RPCs only (what the driver asked the server to run).
  std::vector<Request> statements() const;
  // Statements whose text matches the pattern.
  std::vector<Request> matching(const std::string& pattern) const;
  size_t count(Kind kind) const;
  void clearRequests();
  // Waits until `done` holds for the requests recorded so far.
  bool waitFor(const std::function<bool(const std::vector<Request>&)>& done,
               std::chrono::milliseconds bound = kBound) const;
  // Logins accepted since the server started (clearRequests() leaves it).
  int sessions() const;
  // Connections the server saw closed by the client (or dropped by an answer).
  int closedSessions() const;
  bool waitClosed(int n, std::chrono::milliseconds bound = kBound) const;

  // One line per request, e.g. `[1] RPC sp_executesql "UPDATE ... @P1" @P1 bigint=5`.
  static std::string Describe(const Request& r);
  std::string transcript() const;

 private:
  class Impl;
  std::unique_ptr<Impl> impl_;
};
