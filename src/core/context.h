#pragma once
// The process's seams: what the service takes from its surroundings (the clock, the application
// folder, the executable's name, the database settings) and the hand-over points that higher
// layers install (the web-log sink, the log switches, the caller's address, the connection
// cache in use). There is one Context per process, CurrentContext(); the functions
// of each layer (Now, ApplicationFolder, SetWebLogSink, ConfiguracaoBanco, ...) read and write
// it, so it is the one place where these live and tests can save and restore them whole.
//
// Thread rules:
// - The clocks and the pointers (sink, log switches, provider, connection cache) are atomics: they
// are
//   installed and removed while other threads may read them (the HTTP server installs the
//   caller-address provider when it is built; the web-log sink goes away at shutdown while the
//   last requests still log). Whoever installs a pointer keeps its target alive until it has
//   installed another one (or nullptr).
// - The application folder, the executable's name and the database settings are written at
//   start-up, before the HTTP server and the timers run (tests: between cases). They are texts
//   and records, so they sit under one mutex and readers take a copy.
#include <atomic>
#include <mutex>
#include <string>

#include "core/clock.h"

namespace velmora::logging {
class WebLogSink;  // logging/log.h
}  // namespace velmora::logging

namespace velmora::database {
class ConnectionCache;  // database/connection_cache.h
}  // namespace velmora::database

namespace velmora::core {

struct TServerSwitches;  // core/server_info.h

// Settings of the database layer (section [DATABASE] of Velmora01.ini). Plain data.
struct DatabaseSettings {
  // ODBC driver used for DriverID=MSSQL definitions: FreeTDS on Linux, Microsoft's driver on
  // Windows (either can be named on both).
#ifdef _WIN32
  std::string mssqlDriver = "ODBC Driver 18 for SQL Server";
#else
  std::string mssqlDriver = "FreeTDS";
#endif
  // ODBC driver for DriverID=MySQL definitions.
  std::string mysqlDriver = "MySQL";
  // ODBC driver for "sqlite-odbc:" server instances.
  std::string sqliteOdbcDriver = "SQLite3";
  // TDS protocol version passed to FreeTDS (ignored by other drivers).
  std::string tdsVersion = "7.4";
  // Seconds to wait for a login (0: the driver's default, which for FreeTDS is forever).
  int loginTimeoutSeconds = 15;
  // Seconds a statement may run before it is cancelled (0: no limit).
  int queryTimeoutSeconds = 300;
  // Milliseconds an SQLite statement waits for a lock held by another connection.
  int sqliteBusyTimeoutMs = 10000;
  // Requests one SQLite database file may hold in its writers' queue, the writing one included
  // (fewer than the HTTP workers, so that a locked database leaves workers to the others). One
  // beyond waits for a place while the queue moves, and is answered "database is locked" at once
  // while another process holds the database's lock.
  int sqliteWritersPerDatabase = 8;
  // Idle physical connections kept for reuse: per definition and in total.
  int idleConnectionsPerDefinition = 8;
  int idleConnectionsTotal = 32;
  // Seconds an idle physical connection is kept before it is closed.
  int idleConnectionSeconds = 300;
  // Seconds the multi-store catalogue's answer for a CNPJ is reused (0: looked up every time).
  int cnpjCacheSeconds = 60;

  bool operator==(const DatabaseSettings&) const = default;
};

// The network address of the caller the current thread serves (empty when it serves none).
using CallerAddressProvider = std::string (*)();

class Context {
 public:
  // Every seam as a plain value, to save the whole context and put it back.
  struct Values {
    NowProvider clock = nullptr;            // nullptr: the system clock
    MonotonicClock* steadyClock = nullptr;  // nullptr: std::chrono::steady_clock
    std::string
        applicationFolder;       // as given (absolute, ends with '/'); "": the executable's folder
    std::string executableName;  // "": the executable's own file name
    logging::WebLogSink* webLogSink = nullptr;  // nullptr: lines are only written locally
    // The server container's switches the logger reads (LogExtenso, Weblog, LogThreshold,
    // LogDisp); nullptr: all off. Read-only here: only their owner changes them.
    const TServerSwitches* logSwitches = nullptr;
    CallerAddressProvider callerAddress = nullptr;
    DatabaseSettings database;
    database::ConnectionCache* connectionCache = nullptr;  // nullptr: the process's own cache
  };

  Values Read() const;
  void Write(const Values& values);

  NowProvider Clock() const { return clock_.load(); }
  void SetClock(NowProvider clock) { clock_.store(clock); }
  MonotonicClock* Steady() const { return steadyClock_.load(); }
  void SetSteady(MonotonicClock* clock) { steadyClock_.store(clock); }

  std::string ApplicationFolderGiven() const;
  void SetApplicationFolderGiven(std::string folder);
  std::string ExecutableNameGiven() const;
  void SetExecutableNameGiven(std::string name);

  logging::WebLogSink* LogSink() const { return webLogSink_.load(); }
  void SetLogSink(logging::WebLogSink* sink) { webLogSink_.store(sink); }

  CallerAddressProvider CallerAddress() const { return callerAddress_.load(); }
  void SetCallerAddress(CallerAddressProvider provider) { callerAddress_.store(provider); }

  const TServerSwitches* LogSwitches() const { return logSwitches_.load(); }
  void SetLogSwitches(const TServerSwitches* switches) { logSwitches_.store(switches); }

  DatabaseSettings Database() const;
  void SetDatabase(const DatabaseSettings& settings);

  database::ConnectionCache* Cache() const { return connectionCache_.load(); }
  void SetCache(database::ConnectionCache* cache) { connectionCache_.store(cache); }

 private:
  std::atomic<NowProvider> clock_{nullptr};
  std::atomic<MonotonicClock*> steadyClock_{nullptr};
  std::atomic<logging::WebLogSink*> webLogSink_{nullptr};
  std::atomic<CallerAddressProvider> callerAddress_{nullptr};
  std::atomic<const TServerSwitches*> logSwitches_{nullptr};
  std::atomic<database::ConnectionCache*> connectionCache_{nullptr};

  mutable std::mutex mutex_;  // guards the three below
  std::string applicationFolder_;
  std::string executableName_;
  DatabaseSettings database_;
};

// The process's context.
Context& CurrentContext();

}  // namespace velmora::core
