#include "database/sqlite_connection.h"

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>
#include <thread>

#include "database/column_kind.h"
#include "database/connection_definition.h"
#include "database/database_metrics.h"
#include "database/database_settings.h"
#include "database/sqlite_functions.h"
#include "util/file_io.h"
#include "util/text.h"

namespace velmora::database {

using namespace velmora::util;
using namespace velmora::core;
using namespace velmora::logging;

namespace {

using Clock = std::chrono::steady_clock;

std::string DateTimeText(TDateTime value) {
  DateTimeParts p = DecodeDateTime(value);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", p.year, p.month, p.day, p.hour,
                p.minute, p.second);
  return buf;
}

}  // namespace

// The writers of one database file in this process queue here before BEGIN IMMEDIATE, instead of
// in SQLite's busy handler: that one polls with sleeps of up to 100 ms, so under load a waiter can
// miss every release and fail with "database is locked" after the busy time-out although each
// transaction is short. A waiter here is woken as soon as the writer before it ends. Other
// processes still meet the busy handler. Released by whichever thread ends the transaction.
//
// The queue holds at most `bound` threads (the writer included), so that a database another
// process keeps locked ties up only that many workers. A thread beyond the bound waits for a
// place while the queue moves; while the writer is waiting for another process's lock
// (`contended_`, set by the busy handler, cleared when a transaction begins), it is refused at
// once instead.
class WriterGate {
 public:
  enum class Result { Acquired, TimedOut, Contended };

  Result Acquire(Clock::time_point deadline, int bound) {
    std::unique_lock lock(mutex_);
    const auto room = [&] { return inside_ < std::max(bound, 1) || contended_; };
    if (!released_.wait_until(lock, deadline, room)) return Result::TimedOut;
    if (inside_ >= std::max(bound, 1)) return Result::Contended;
    ++inside_;
    if (!released_.wait_until(lock, deadline, [this] { return !busy_; })) {
      --inside_;
      lock.unlock();
      released_.notify_all();
      return Result::TimedOut;
    }
    busy_ = true;
    return Result::Acquired;
  }
  void Release() {
    {
      std::lock_guard lock(mutex_);
      busy_ = false;
      --inside_;
    }
    released_.notify_all();
  }
  // The writer meets another process's lock (true) or has begun its transaction (false).
  void Contended(bool value) {
    {
      std::lock_guard lock(mutex_);
      if (contended_ == value) return;
      contended_ = value;
    }
    if (value) released_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable released_;
  bool busy_ = false;
  int inside_ = 0;  // holder and waiters
  bool contended_ = false;
};

namespace {

// The gate of a database file (by its canonical path); nullptr for a database without a file.
// Gates live as long as the process, one per file used.
WriterGate* GateFor(const std::string& path) {
  if (path.empty() || path == ":memory:") return nullptr;
  std::error_code ec;
  std::string key = fileio::Utf8Text(std::filesystem::weakly_canonical(fileio::Utf8Path(path), ec));
  if (ec) key = path;
  static std::mutex guard;
  static std::map<std::string, std::unique_ptr<WriterGate>> gates;
  std::lock_guard lock(guard);
  auto& g = gates[key];
  if (!g) g = std::make_unique<WriterGate>();
  return g.get();
}

bool FileExists(const std::string& path) { return fileio::IsRegularFile(path); }

// True when the rest of a statement text holds nothing but blanks and comments.
bool OnlyBlanks(sqlite3* db, const char* tail) {
  if (!tail || !*tail) return true;
  sqlite3_stmt* s = nullptr;
  if (sqlite3_prepare_v2(db, tail, -1, &s, nullptr) != SQLITE_OK) return false;
  bool blank = s == nullptr;
  sqlite3_finalize(s);
  return blank;
}

}  // namespace

// Shared by the connection and its open queries: the query time-out deadline the progress
// handler checks, and the count of open queries (a session with open queries is not reused).
struct SqliteConnection::State {
  std::atomic<int64_t> deadline{0};  // steady-clock ticks; 0: no limit
  std::atomic<int> openQueries{0};
  // The end of the lock waits of the transaction in progress (steady-clock ticks; 0 outside
  // one): the gate's queue and every busy wait of its statements share the one busy time-out.
  int64_t lockDeadline = 0;
  // The end of the busy wait of the statement outside a transaction, set at its first retry.
  int64_t busyDeadline = 0;
  WriterGate* gate = nullptr;
};

namespace {

// Waits for another connection's lock with short sleeps until the transaction's lock deadline
// (or, outside a transaction, the busy time-out from the statement's first retry); 0 gives up
// and the statement fails with SQLITE_BUSY ("database is locked").
int BusyHandler(void* user, int count) {
  auto* state = static_cast<SqliteConnection::State*>(user);
  const auto now = Clock::now();
  int64_t deadline = state->lockDeadline;
  if (deadline == 0) {
    if (count == 0)
      state->busyDeadline =
          (now + std::chrono::milliseconds(ConfiguracaoBanco().sqliteBusyTimeoutMs))
              .time_since_epoch()
              .count();
    deadline = state->busyDeadline;
  }
  if (state->gate) state->gate->Contended(true);
  const Clock::time_point end{Clock::duration(deadline)};
  if (now >= end) return 0;
  static constexpr int kSleepsMs[] = {1, 2, 5, 10, 15, 20, 25, 25, 25, 50, 50, 100};
  const int step =
      kSleepsMs[std::min<size_t>(static_cast<size_t>(count), std::size(kSleepsMs) - 1)];
  std::this_thread::sleep_for(
      std::min<Clock::duration>(std::chrono::milliseconds(step), end - now));
  return 1;
}

int ProgressHandler(void* user) {
  auto* state = static_cast<SqliteConnection::State*>(user);
  int64_t deadline = state->deadline.load(std::memory_order_relaxed);
  return deadline != 0 && Clock::now().time_since_epoch().count() > deadline ? 1 : 0;
}

void BindParams(sqlite3* db, sqlite3_stmt* stmt, const Params& params) {
  const int count = sqlite3_bind_parameter_count(stmt);
  for (int i = 1; i <= count; ++i) {
    const char* raw = sqlite3_bind_parameter_name(stmt, i);
    if (!raw) throw DatabaseError("Parâmetro sem nome no comando.");
    std::string_view name(raw + 1);  // without ':', '@' or '$'
    const Param* found = nullptr;
    for (const Param& p : params)
      if (EqualsIgnoreCase(p.name, name)) {
        found = &p;
        break;
      }
    if (!found) throw DatabaseError("Parâmetro \"" + std::string(name) + "\" sem valor.");
    int rc = SQLITE_OK;
    const ParamValue& v = found->value;
    if (std::holds_alternative<std::monostate>(v))
      rc = sqlite3_bind_null(stmt, i);
    else if (auto* n = std::get_if<int64_t>(&v))
      rc = sqlite3_bind_int64(stmt, i, *n);
    else if (auto* d = std::get_if<double>(&v))
      rc = sqlite3_bind_double(stmt, i, *d);
    else if (auto* s = std::get_if<std::string>(&v))
      rc = sqlite3_bind_text(stmt, i, s->data(), static_cast<int>(s->size()), SQLITE_TRANSIENT);
    else if (auto* t = std::get_if<DateTimeValue>(&v)) {
      std::string text = DateTimeText(t->value);
      rc = sqlite3_bind_text(stmt, i, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    } else if (auto* b = std::get_if<bool>(&v))
      rc = sqlite3_bind_int(stmt, i, *b ? 1 : 0);
    if (rc != SQLITE_OK) throw DatabaseError(sqlite3_errmsg(db));
  }
}

class SqliteQuery final : public Query {
 public:
  SqliteQuery(sqlite3* db, sqlite3_stmt* stmt, std::shared_ptr<SqliteConnection::State> state,
              int firstStep)
      : db_(db), stmt_(stmt), state_(std::move(state)), pending_(firstStep == SQLITE_ROW) {
    ++state_->openQueries;
    const int n = sqlite3_column_count(stmt_);
    columns_.reserve(static_cast<size_t>(n));
    kinds_.reserve(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
      const char* name = sqlite3_column_name(stmt_, i);
      const char* decl = sqlite3_column_decltype(stmt_, i);
      std::optional<ColumnKind> kind = KindFromTypeName(decl ? decl : "");
      StorageKinds& kinds = kinds_.emplace_back();
      for (int storage = SQLITE_INTEGER; storage <= SQLITE_NULL; ++storage)
        kinds[static_cast<size_t>(storage)] = KindOf(kind, storage);
      columns_.push_back({name ? name : "", kind.value_or(ColumnKind::Text)});
    }
  }
  ~SqliteQuery() override {
    sqlite3_finalize(stmt_);
    --state_->openQueries;
  }

  const std::vector<ColumnInfo>& Columns() const override { return columns_; }

  bool Next() override {
    if (pending_) {
      pending_ = false;
      onRow_ = true;
      return true;
    }
    if (!onRow_ && done_) return false;
    int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) {
      onRow_ = true;
      return true;
    }
    onRow_ = false;
    done_ = true;
    if (rc != SQLITE_DONE) throw DatabaseError(sqlite3_errmsg(db_));
    return false;
  }

  bool IsNull(size_t col) override {
    return sqlite3_column_type(stmt_, static_cast<int>(col)) == SQLITE_NULL;
  }

  ColumnKind ValueKind(size_t col) override {
    return kinds_[col][static_cast<size_t>(sqlite3_column_type(stmt_, static_cast<int>(col)))];
  }

  // Reads the cell through its value object: one call that finds the row's cell instead of one
  // per question (each sqlite3_column_* call looks the cell up again and checks the session's
  // error state). The connection is opened without its mutex (multi-thread mode), where the
  // value objects of a row may be read like this.
  void Read(size_t col, CellValue& v) override {
    sqlite3_value* value = sqlite3_column_value(stmt_, static_cast<int>(col));
    const int storage = sqlite3_value_type(value);
    v.null = storage == SQLITE_NULL;
    if (v.null) return;
    v.kind = kinds_[col][static_cast<size_t>(storage)];
    switch (v.kind) {
      case ColumnKind::Integer:
        v.integer = sqlite3_value_int64(value);
        return;
      case ColumnKind::Decimal:
      case ColumnKind::Single:
        v.real = sqlite3_value_double(value);
        return;
      case ColumnKind::Bit:
        v.bit = sqlite3_value_double(value) != 0;
        return;
      case ColumnKind::DateTime:
      case ColumnKind::Date:
      case ColumnKind::Time:
        // KindOf gives a date kind only to text values.
        v.text = TextOf(value, storage);
        v.dateOk = ParseIsoDateTime(v.text, v.date);
        return;
      default:
        v.text = TextOf(value, storage);
        return;
    }
  }

  int64_t AsInt64(size_t col) override {
    return sqlite3_column_int64(stmt_, static_cast<int>(col));
  }
  double AsDouble(size_t col) override {
    return sqlite3_column_double(stmt_, static_cast<int>(col));
  }
  bool AsBool(size_t col) override {
    return sqlite3_column_double(stmt_, static_cast<int>(col)) != 0;
  }
  std::string_view AsText(size_t col) override {
    sqlite3_value* value = sqlite3_column_value(stmt_, static_cast<int>(col));
    return TextOf(value, sqlite3_value_type(value));
  }
  bool AsDateTime(size_t col, DateTimeParts& out) override {
    if (sqlite3_column_type(stmt_, static_cast<int>(col)) != SQLITE_TEXT) return false;
    return ParseIsoDateTime(AsText(col), out);
  }

 private:
  // The kind a value of storage class `storage` is written as, in a column declared `declared`.
  static ColumnKind KindOf(const std::optional<ColumnKind>& declared, int storage) {
    if (!declared) {
      switch (storage) {
        case SQLITE_INTEGER:
          return ColumnKind::Integer;
        case SQLITE_FLOAT:
          return ColumnKind::Decimal;
        case SQLITE_BLOB:
          return ColumnKind::Binary;
        default:
          return ColumnKind::Text;
      }
    }
    switch (*declared) {
      case ColumnKind::Integer:
        if (storage == SQLITE_INTEGER) return ColumnKind::Integer;
        return storage == SQLITE_FLOAT ? ColumnKind::Decimal : ColumnKind::Text;
      case ColumnKind::Decimal:
      case ColumnKind::Single:
        return storage == SQLITE_INTEGER || storage == SQLITE_FLOAT ? ColumnKind::Decimal
                                                                    : ColumnKind::Text;
      case ColumnKind::Bit:
        return storage == SQLITE_INTEGER || storage == SQLITE_FLOAT ? ColumnKind::Bit
                                                                    : ColumnKind::Text;
      case ColumnKind::DateTime:
      case ColumnKind::Date:
      case ColumnKind::Time:
        return storage == SQLITE_TEXT ? *declared : ColumnKind::Text;
      default:
        return *declared;
    }
  }

  // The value as text: a blob's bytes as they are, anything else as SQLite writes it.
  static std::string_view TextOf(sqlite3_value* value, int storage) {
    if (storage == SQLITE_BLOB) {
      const void* p = sqlite3_value_blob(value);
      return {static_cast<const char*>(p), static_cast<size_t>(sqlite3_value_bytes(value))};
    }
    const unsigned char* p = sqlite3_value_text(value);
    if (!p) return {};
    return {reinterpret_cast<const char*>(p), static_cast<size_t>(sqlite3_value_bytes(value))};
  }

  sqlite3* db_;
  sqlite3_stmt* stmt_;
  std::shared_ptr<SqliteConnection::State> state_;
  std::vector<ColumnInfo> columns_;
  // Each column's KindOf for every storage class (SQLITE_INTEGER .. SQLITE_NULL, 1 .. 5), so
  // that a cell costs one look-up.
  using StorageKinds = std::array<ColumnKind, SQLITE_NULL + 1>;
  std::vector<StorageKinds> kinds_;
  bool pending_ = false;  // the first row was stepped while opening
  bool onRow_ = false;
  bool done_ = false;
};

// Arms the query time-out for the duration of one execution step.
class DeadlineScope {
 public:
  explicit DeadlineScope(SqliteConnection::State& state) : state_(state) {
    int seconds = ConfiguracaoBanco().queryTimeoutSeconds;
    if (seconds > 0)
      state_.deadline = (Clock::now() + std::chrono::seconds(seconds)).time_since_epoch().count();
  }
  ~DeadlineScope() { state_.deadline = 0; }

 private:
  SqliteConnection::State& state_;
};

using StatementPtr = std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)>;

// Prepares the next statement of [p, end), skipping blanks and comments, binds the parameters it
// names and moves p past it; null when the text holds no further statement.
// The statements of `sql` one after the other, from a NUL-terminated copy: given a text whose
// last counted byte is not NUL, SQLite copies all of the text left before it prepares the next
// statement, which makes a batch of many statements cost the square of its length. A text
// holding a NUL of its own is prepared from its counted length, as it always was.
class BatchText {
 public:
  explicit BatchText(std::string_view sql)
      : terminated_(sql.find('\0') == std::string_view::npos),
        copy_(terminated_ ? std::string(sql) : std::string()),
        p_(terminated_ ? copy_.data() : sql.data()),
        end_(p_ + sql.size()) {}
  BatchText(const BatchText&) = delete;  // p_ points into copy_
  BatchText& operator=(const BatchText&) = delete;
  const char*& Position() { return p_; }
  const char* End() const { return end_; }
  // The length to give SQLite for the text from `p` on.
  int Length(const char* p) const {
    return static_cast<int>(end_ - p) + (terminated_ ? 1 : 0);  // with the NUL when there is one
  }

 private:
  bool terminated_;
  std::string copy_;
  const char* p_;
  const char* end_;
};

StatementPtr NextStatement(sqlite3* db, BatchText& text, const Params& params) {
  const char*& p = text.Position();
  const char* end = text.End();
  while (p < end) {
    sqlite3_stmt* stmt = nullptr;
    const char* tail = nullptr;
    if (sqlite3_prepare_v2(db, p, text.Length(p), &stmt, &tail) != SQLITE_OK)
      throw DatabaseError(sqlite3_errmsg(db));
    p = tail;
    if (stmt) {
      StatementPtr guard(stmt, sqlite3_finalize);
      BindParams(db, stmt, params);
      return guard;
    }
  }
  return StatementPtr(nullptr, sqlite3_finalize);
}

}  // namespace

SqliteConnection::SqliteConnection() : state_(std::make_shared<State>()) {}

SqliteConnection::~SqliteConnection() { Close(); }

void SqliteConnection::Open(const std::string& definition) {
  Close();
  ConnectionDefinition def = LeDefinicaoConexao(definition);
  if (BackendOf(def) != BackendKind::SQLite)
    throw DatabaseError("Instância não é SQLite: \"" + def.server + "\".");
  const std::string path = CaminhoBancoSQLite(def);
  if (!FileExists(path))
    throw DatabaseError("Banco de dados \"" + def.database + "\" não encontrado.");
  OpenFile(path, false);
  definition_ = definition;
}

void SqliteConnection::OpenFile(const std::string& path, bool create) {
  Close();
  int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX;
  if (create) flags |= SQLITE_OPEN_CREATE;
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
  if (rc != SQLITE_OK) {
    std::string msg = db ? sqlite3_errmsg(db) : "sem memória";
    sqlite3_close_v2(db);
    throw DatabaseError(msg);
  }
  db_ = db;
  DatabaseCounters().sessionsOpen.Add();
  DatabaseCounters().sessionsOpened.Add();
  definition_.clear();
  gate_ = GateFor(path);
  Setup();
  state_->gate = gate_;
}

void SqliteConnection::Setup() {
  sqlite3_extended_result_codes(db_, 1);
  sqlite3_busy_handler(db_, BusyHandler, state_.get());
  sqlite3_progress_handler(db_, 10000, ProgressHandler, state_.get());
  functions_ = RegistraFuncoesSQLite(db_);
}

void SqliteConnection::Close() {
  if (!db_) return;
  ReleaseGate();
  LiberaFuncoesSQLite(functions_);
  functions_ = nullptr;
  // close_v2 defers the real close until queries still open are finalized.
  sqlite3_close_v2(db_);
  db_ = nullptr;
  DatabaseCounters().sessionsOpen.Sub();
  // Queries of the closed session keep the old state; a new session gets a fresh one.
  if (state_.use_count() > 1) state_ = std::make_shared<State>();
}

bool SqliteConnection::IsOpen() const { return db_ != nullptr && !FileMoved(); }

bool SqliteConnection::FileMoved() const {
  int moved = 0;
  return sqlite3_file_control(db_, "main", SQLITE_FCNTL_HAS_MOVED, &moved) == SQLITE_OK &&
         moved != 0;
}

void SqliteConnection::ExecuteBatch(std::string_view sql, const Params& params) {
  if (!db_) throw DatabaseError("Conexão fechada.");
  DeadlineScope deadline(*state_);
  BatchText text(sql);
  while (StatementPtr stmt = NextStatement(db_, text, params)) {
    int rc;
    while ((rc = sqlite3_step(stmt.get())) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE) throw DatabaseError(sqlite3_errmsg(db_));
  }
}

namespace {

class SqlitePrepared final : public PreparedStatement {
 public:
  SqlitePrepared(sqlite3* db, sqlite3_stmt* stmt, SqliteConnection::State& state)
      : db_(db), stmt_(stmt, sqlite3_finalize), state_(state) {}

  void Execute(const std::vector<BoundValue>& values) override {
    sqlite3_stmt* st = stmt_.get();
    const int count = std::min(sqlite3_bind_parameter_count(st), static_cast<int>(values.size()));
    for (int i = 1; i <= count; ++i) {
      const BoundValue& v = values[static_cast<size_t>(i - 1)];
      const int rc = v.nulo ? sqlite3_bind_null(st, i)
                            : sqlite3_bind_text(st, i, v.texto.data(),
                                                static_cast<int>(v.texto.size()), SQLITE_STATIC);
      if (rc != SQLITE_OK) throw DatabaseError(sqlite3_errmsg(db_));
    }
    DeadlineScope deadline(state_);
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
    }
    // The texts are bound without a copy: nothing of them stays bound after this run.
    sqlite3_reset(st);
    sqlite3_clear_bindings(st);
    if (rc != SQLITE_DONE) throw DatabaseError(sqlite3_errmsg(db_));
  }

 private:
  sqlite3* db_;
  StatementPtr stmt_;
  SqliteConnection::State& state_;
};

}  // namespace

std::unique_ptr<PreparedStatement> SqliteConnection::Prepare(std::string_view sql) {
  if (!db_) throw DatabaseError("Conexão fechada.");
  sqlite3_stmt* stmt = nullptr;
  const char* tail = nullptr;
  const int rc = sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &stmt, &tail);
  if (rc != SQLITE_OK) {
    sqlite3_finalize(stmt);
    throw DatabaseError(sqlite3_errmsg(db_));
  }
  if (!stmt) throw DatabaseError("Comando vazio.");
  return std::make_unique<SqlitePrepared>(db_, stmt, *state_);
}

std::unique_ptr<Query> SqliteConnection::OpenQuery(std::string_view sql, const Params& params) {
  if (!db_) throw DatabaseError("Conexão fechada.");
  DeadlineScope deadline(*state_);
  BatchText text(sql);
  const char*& p = text.Position();
  const char* end = text.End();
  while (StatementPtr guard = NextStatement(db_, text, params)) {
    sqlite3_stmt* stmt = guard.get();
    int rc = sqlite3_step(stmt);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) throw DatabaseError(sqlite3_errmsg(db_));
    if (sqlite3_column_count(stmt) == 0) {
      // A statement without a result set ahead of the query: run it to its end.
      while (rc == SQLITE_ROW) rc = sqlite3_step(stmt);
      if (rc != SQLITE_DONE) throw DatabaseError(sqlite3_errmsg(db_));
      continue;
    }
    std::string rest(p, static_cast<size_t>(end - p));
    if (!OnlyBlanks(db_, rest.c_str()))
      throw DatabaseError(
          "Comandos após o conjunto de resultados não são executados numa consulta.");
    return std::make_unique<SqliteQuery>(db_, guard.release(), state_, rc);
  }
  return MakeEmptyQuery();  // no statement returned a result set
}

void SqliteConnection::StartTransaction() {
  if (!db_) throw DatabaseError("Conexão fechada.");
  // The whole wait for the database's lock (the queue here, then BEGIN IMMEDIATE and any later
  // busy wait of the transaction) ends at one deadline: the busy time-out, not once per step.
  const auto deadline =
      Clock::now() + std::chrono::milliseconds(ConfiguracaoBanco().sqliteBusyTimeoutMs);
  if (gate_ && !holdsGate_) {
    if (gate_->Acquire(deadline, ConfiguracaoBanco().sqliteWritersPerDatabase) !=
        WriterGate::Result::Acquired)
      throw DatabaseError("database is locked");
    holdsGate_ = true;
  }
  state_->lockDeadline = deadline.time_since_epoch().count();
  try {
    ExecuteBatch("BEGIN IMMEDIATE");
  } catch (...) {
    ReleaseGate();
    throw;
  }
  if (gate_) gate_->Contended(false);
}

void SqliteConnection::Commit() {
  ExecuteBatch("COMMIT");
  ReleaseGate();
}

void SqliteConnection::Rollback() {
  // Also after SQLite ended the transaction itself (some errors roll back at once): the gate is
  // given back either way.
  try {
    if (InTransaction()) ExecuteBatch("ROLLBACK");
  } catch (...) {
    if (!InTransaction()) ReleaseGate();
    throw;
  }
  ReleaseGate();
}

void SqliteConnection::ReleaseGate() {
  state_->lockDeadline = 0;
  if (!holdsGate_) return;
  holdsGate_ = false;
  gate_->Release();
}

bool SqliteConnection::InTransaction() const { return db_ && sqlite3_get_autocommit(db_) == 0; }

bool SqliteConnection::ResetState() {
  if (!IsOpen() || state_->openQueries.load() > 0) return false;
  try {
    Rollback();
  } catch (const DatabaseError&) {
    return false;
  }
  return !InTransaction();
}

// SQLite sessions have no options of their own to restore: ending a use is the full reset.
bool SqliteConnection::EndUse() { return ResetState(); }

void SqliteConnection::ReleaseMemory() {
  if (db_ != nullptr) sqlite3_db_release_memory(db_);
}

}  // namespace velmora::database
