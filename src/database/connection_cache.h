#pragma once
// Idle physical connections kept for reuse below the pool's slots, keyed by connection
// definition. Logging in to SQL Server costs far more than a request, so a connection object
// that closes hands its session here, and the next open of the same definition takes it back
// instead of logging in again. A session is kept only with no transaction and no open query,
// and is reset to its state after login (ResetState) when it is taken again; the cache is
// bounded per definition and in total, and sessions idle for longer than the configured time
// are closed. Thread-safe.
//
// The connections use the cache the process's context names (tests give each case a cache of
// its own); without one, the process's own cache.
#include <chrono>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "core/clock.h"
#include "database/connection.h"

namespace velmora::database {
class ConnectionCache {
 public:
  // The cache in use: the context's, or the process's own.
  static ConnectionCache& Current();

  ConnectionCache() = default;
  ConnectionCache(const ConnectionCache&) = delete;
  ConnectionCache& operator=(const ConnectionCache&) = delete;

  // An idle session opened with exactly this definition, or nullptr.
  std::unique_ptr<Connection> Take(const std::string& definition);
  // Keeps a session for reuse, or closes it when it is not fit or the cache is full.
  void Park(std::unique_ptr<Connection> connection);
  // Closes every idle session.
  void Clear();
  // Closes the idle sessions of these definitions.
  void Clear(const std::set<std::string>& definitions);
  // Every idle session hands back its caches (Connection::ReleaseMemory). Run with the reply
  // buffers' idle release, so the page caches that a burst filled do not stay behind it.
  void ReleaseMemory();

  size_t IdleCount() const;
  // Sessions handed out again instead of a new login, since the process started.
  uint64_t ReuseCount() const;

 private:
  struct Entry {
    std::string definition;
    std::unique_ptr<Connection> connection;
    core::SteadyTime since;  // on SteadyNow()
  };
  // Removes expired entries into `expired` (closed by the caller outside the lock).
  void ExpireLocked(std::list<Entry>& expired);

  mutable std::mutex mutex_;
  std::list<Entry> idle_;  // most recently parked first
  uint64_t reuses_ = 0;
};

}  // namespace velmora::database
