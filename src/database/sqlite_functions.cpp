#include "database/sqlite_functions.h"

#include <sqlite3.h>

#include <cstdio>
#include <string>

#include "core/clock.h"
#include "util/datetime.h"

namespace velmora::database {

using namespace velmora::util;
using namespace velmora::core;

namespace {

void GetDate(sqlite3_context* ctx, int, sqlite3_value**) {
  DateTimeParts p = DecodeDateTime(Now());
  char buf[32];
  int n = std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", p.year, p.month, p.day,
                        p.hour, p.minute, p.second);
  sqlite3_result_text(ctx, buf, n, SQLITE_TRANSIENT);
}

// conversao_recusada(message): fails the statement with the message. The statement builders
// write it in place of a value that SQL Server would refuse to convert into its column, so that
// the statement fails when it runs, as it does there. Registered without SQLITE_DETERMINISTIC:
// SQLite then evaluates it only where the statement evaluates the value (an insert guarded by
// "where not exists" for a row already there does not fail, as on SQL Server).
void ConversaoRecusada(sqlite3_context* ctx, int, sqlite3_value** argv) {
  const unsigned char* text = sqlite3_value_text(argv[0]);
  sqlite3_result_error(ctx, text ? reinterpret_cast<const char*>(text) : "conversão recusada", -1);
}

}  // namespace

// The statement behind the stock total, prepared once per session. After LiberaFuncoesSQLite
// (the session is closing) a call prepares a statement of its own, so nothing stays prepared
// that would keep the closed session's file open.
struct SqliteFunctions {
  sqlite3* db = nullptr;
  sqlite3_stmt* stmt = nullptr;
  bool released = false;
};

namespace {

void DestroyFunctions(void* p) {
  auto* st = static_cast<SqliteFunctions*>(p);
  sqlite3_finalize(st->stmt);
  delete st;
}

// The product's stock in the shop plus the warehouse; null when the product does not exist or
// has neither quantity recorded (the same definition as the SQL Server fixture's function).
void EstoqueTotal(sqlite3_context* ctx, int, sqlite3_value** argv) {
  auto* fn = static_cast<SqliteFunctions*>(sqlite3_user_data(ctx));
  sqlite3_stmt* stmt = fn->stmt;
  if (!stmt) {
    int rc = sqlite3_prepare_v3(fn->db, kSqlEstoqueTotalSQLite, -1,
                                fn->released ? 0 : SQLITE_PREPARE_PERSISTENT, &stmt, nullptr);
    if (rc != SQLITE_OK) {
      sqlite3_result_error(ctx, sqlite3_errmsg(fn->db), -1);
      return;
    }
    if (!fn->released) fn->stmt = stmt;
  }
  sqlite3_bind_value(stmt, 1, argv[0]);
  int rc = sqlite3_step(stmt);
  if (rc == SQLITE_ROW) {
    bool loja = sqlite3_column_type(stmt, 0) != SQLITE_NULL;
    bool deposito = sqlite3_column_type(stmt, 1) != SQLITE_NULL;
    if (!loja && !deposito) {
      sqlite3_result_null(ctx);
    } else {
      sqlite3_result_double(ctx, (loja ? sqlite3_column_double(stmt, 0) : 0.0) +
                                     (deposito ? sqlite3_column_double(stmt, 1) : 0.0));
    }
  } else if (rc == SQLITE_DONE) {
    sqlite3_result_null(ctx);
  } else {
    sqlite3_result_error(ctx, sqlite3_errmsg(fn->db), -1);
  }
  if (stmt == fn->stmt)
    sqlite3_reset(stmt);
  else
    sqlite3_finalize(stmt);
}

}  // namespace

SqliteFunctions* RegistraFuncoesSQLite(sqlite3* db) {
  sqlite3_create_function_v2(db, "getdate", 0, SQLITE_UTF8, nullptr, GetDate, nullptr, nullptr,
                             nullptr);
  sqlite3_create_function_v2(db, "conversao_recusada", 1, SQLITE_UTF8, nullptr, ConversaoRecusada,
                             nullptr, nullptr, nullptr);
  auto* fn = new SqliteFunctions{db, nullptr, false};
  sqlite3_create_function_v2(db, "UDF_PALVO_ESTOQUE_TOTAL", 1, SQLITE_UTF8, fn, EstoqueTotal,
                             nullptr, nullptr, DestroyFunctions);
  return fn;
}

void LiberaFuncoesSQLite(SqliteFunctions* fn) {
  if (!fn) return;
  sqlite3_finalize(fn->stmt);
  fn->stmt = nullptr;
  fn->released = true;
}

std::vector<std::string_view> DivideComandosSQLite(std::string_view sql) {
  std::vector<std::string_view> out;
  size_t start = 0;
  std::string piece;
  auto add = [&](size_t end) {
    std::string_view s = sql.substr(start, end - start);
    if (s.find_first_not_of(" \t\r\n;") != std::string_view::npos) out.push_back(s);
    start = end;
  };
  for (size_t i = 0; i < sql.size(); ++i) {
    if (sql[i] != ';') continue;
    piece.assign(sql.substr(start, i + 1 - start));
    if (sqlite3_complete(piece.c_str())) add(i + 1);
  }
  if (start < sql.size()) add(sql.size());
  return out;
}

}  // namespace velmora::database
