#pragma once
// The SQLite backend (native API). A definition whose server is "sqlite:<folder>" opens the
// file <folder>/<database>.db; the file must exist (opening never creates a database).
#include <memory>
#include <string>

#include "database/connection.h"

struct sqlite3;  // sqlite3.h

namespace velmora::database {
struct SqliteFunctions;
class WriterGate;

class SqliteConnection final : public Connection {
 public:
  SqliteConnection();
  ~SqliteConnection() override;
  SqliteConnection(const SqliteConnection&) = delete;
  SqliteConnection& operator=(const SqliteConnection&) = delete;

  void Open(const std::string& definition) override;
  // Opens a file by path; with `create` a missing file is created (fixtures and the demo).
  void OpenFile(const std::string& path, bool create);
  void Close() override;
  // False also for a session whose file was moved, deleted or replaced since it opened: it would
  // go on reading what was there, and in WAL mode its writes would land in the deleted file
  // while succeeding. Such a session is not kept for reuse, and the pool connects afresh.
  bool IsOpen() const override;
  const std::string& Definition() const override { return definition_; }
  util::SqlDialect Dialect() const override { return util::SqlDialect::SQLite; }

  void ExecuteBatch(std::string_view sql, const Params& params = {}) override;
  std::unique_ptr<Query> OpenQuery(std::string_view sql, const Params& params = {}) override;
  std::unique_ptr<PreparedStatement> Prepare(std::string_view sql) override;

  void StartTransaction() override;
  void Commit() override;
  void Rollback() override;
  bool InTransaction() const override;
  bool ResetState() override;
  bool EndUse() override;
  void ReleaseMemory() override;

  sqlite3* Handle() const { return db_; }

  // Session state shared with the session's open queries (defined in the .cpp).
  struct State;

 private:
  void Setup();
  // The file the session opened is no longer at its path (one stat of the path).
  bool FileMoved() const;
  // Ends this session's turn as the process's writer of its file, if it has it.
  void ReleaseGate();

  sqlite3* db_ = nullptr;
  WriterGate* gate_ = nullptr;  // the writers' queue of the file; nullptr without a file
  bool holdsGate_ = false;      // from StartTransaction to the end of that transaction
  SqliteFunctions* functions_ = nullptr;
  std::string definition_;
  std::shared_ptr<State> state_;
};

}  // namespace velmora::database
