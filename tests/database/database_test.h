#pragma once
// Shared fixture of the database tests: a temporary application folder (registry.ini and the
// SQLite files live there), every log line recorded, the database settings and the service
// login at known values (and everything process-wide restored after each test), and the
// backends the connection tests run on.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/app_folder.h"
#include "core/server_info.h"
#include "database/connection.h"
#include "database/connection_cache.h"
#include "database/database_settings.h"
#include "demo/erp_fixture.h"
#include "logging/log.h"
#include "support/context_guard.h"
#include "support/test_installation.h"
#include "support/scoped_temp_folder.h"
#include "util/datetime.h"
#include "support/platform_skips.h"

using namespace velmora::util;
using namespace velmora::core;
using namespace velmora::logging;
using namespace velmora::database;
using namespace velmora::demo;

// Every log line (detail lines included: the tests switch detailed logging on).
class LogCapture : public WebLogSink {
 public:
  void GravaLogWeb(const std::string& message) override {
    {
      std::lock_guard lock(mutex_);
      lines_.push_back(message);
    }
    if (onLine) onLine(message);
  }
  // Called on the logging thread after a line is recorded (tests use it to hold a thread at a
  // known point). Set before the lines of interest can be written.
  std::function<void(const std::string&)> onLine;
  void GravaLogWebErro(const std::string&, int) override {}

  std::vector<std::string> Lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
  }
  void Clear() {
    std::lock_guard lock(mutex_);
    lines_.clear();
  }
  bool Has(const std::string& line) const {
    std::lock_guard lock(mutex_);
    return std::find(lines_.begin(), lines_.end(), line) != lines_.end();
  }
  bool HasPrefix(const std::string& prefix) const { return !WithPrefix(prefix).empty(); }
  std::vector<std::string> WithPrefix(const std::string& prefix) const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    for (const auto& l : lines_)
      if (l.compare(0, prefix.size(), prefix) == 0) out.push_back(l);
    return out;
  }
  size_t Count(const std::string& line) const {
    std::lock_guard lock(mutex_);
    return static_cast<size_t>(std::count(lines_.begin(), lines_.end(), line));
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
};

class DatabaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetApplicationFolder(folder_.str());
    SetExecutableName("velmora01");
    DefineConfiguracaoBanco(DatabaseSettings{});
    ConnectionCache::Current().Clear();  // a test that sets up again starts without idle sessions
    instalacao_.login = {"VelmoraAdm", "segredo"};
    instalacao_.LogExtenso = true;
    instalacao_.Weblog = true;
    instalacao_.Instancia = "sqlite:" + Pasta();
    SetWebLogSink(&log_);
  }
  void TearDown() override { log_.onLine = nullptr; }

  // The folder of the SQLite databases ("<app>/dados/").
  std::string Pasta() const { return folder_.str() + "dados/"; }

  void Registro(const std::string& content) { folder_.Write("registry.ini", content); }

  // The head-office ERP database with `produtos` seeded products, and a registry.ini that
  // names it on the server instance of instalacao_.Instancia (the backend under test).
  void CriaMatriz(int produtos = 3);

  ScopedTempFolder folder_;
  LogCapture log_;
  ContextGuard guard_;
  TestInstallation instalacao_;
};

inline void DatabaseTest::CriaMatriz(int produtos) {
  CriaBancoSQLiteERP(Pasta(), "BancoPalvoMatriz", produtos);
  Registro("[SOFTWARE\\QN\\Velmora01]\ninstancia=" + instalacao_.Instancia +
           "\nbanco=BancoPalvoMatriz\n");
}

// Where a connection test runs.
enum class Backend { SQLite, OdbcSQLite, MSSQL };

inline std::string BackendName(const ::testing::TestParamInfo<Backend>& info) {
  switch (info.param) {
    case Backend::SQLite:
      return "SQLite";
    case Backend::OdbcSQLite:
      return "OdbcSQLite";
    default:
      return "MSSQL";
  }
}

// The server instance that reaches the SQLite files of `pasta` through `backend` (SQLite or
// OdbcSQLite).
inline std::string InstanciaSQLite(Backend backend, const std::string& pasta) {
  return (backend == Backend::OdbcSQLite ? "sqlite-odbc:" : "sqlite:") + pasta;
}

// A test that runs once on each backend of the SQLite files: natively and through the ODBC
// backend. The head-office server names the backend's instance.
class SqliteBackendsTest : public DatabaseTest, public ::testing::WithParamInterface<Backend> {
 protected:
  void SetUp() override {
    if (GetParam() == Backend::OdbcSQLite) VELMORA_SKIP_ON_WINDOWS(kOdbcSqliteUnderWine);
    DatabaseTest::SetUp();
    instalacao_.Instancia = Instancia();
  }
  // The server instance of this run's backend, for registry.ini and connection definitions.
  std::string Instancia() const { return InstanciaSQLite(GetParam(), Pasta()); }
};

inline auto SqliteBackends() { return ::testing::Values(Backend::SQLite, Backend::OdbcSQLite); }

// The SQL Server the tests also run on, when VELMORA_TEST_MSSQL holds an ODBC connection string.
inline const char* ServidorTeste() {
  const char* cs = std::getenv("VELMORA_TEST_MSSQL");
  return cs && *cs ? cs : nullptr;
}

#define SKIP_WITHOUT_MSSQL(backend)                    \
  if ((backend) == Backend::MSSQL && !ServidorTeste()) \
  GTEST_SKIP() << "VELMORA_TEST_MSSQL is not set: the SQL Server cases are skipped"
