#include "database/connection_cache.h"

#include "core/context.h"
#include "database/database_metrics.h"
#include "database/database_settings.h"
#include "util/reply_buffers.h"

namespace velmora::database {

using namespace velmora::util;
using namespace velmora::core;
using namespace velmora::logging;

namespace {

ConnectionCache& ProcessCache() {
  static ConnectionCache cache;
  return cache;
}

}  // namespace

ConnectionCache& ConnectionCache::Current() {
  // The idle release runs on a transport thread at any time, so it reaches only the process's
  // own cache, which lives as long as the process (a cache installed in the context may go
  // away while the release runs).
  static std::once_flag hooked;
  std::call_once(hooked,
                 [] { replybuffers::OnIdleRelease([] { ProcessCache().ReleaseMemory(); }); });
  if (ConnectionCache* installed = CurrentContext().Cache()) return *installed;
  return ProcessCache();
}

void ConnectionCache::ReleaseMemory() {
  std::lock_guard lock(mutex_);
  for (Entry& entry : idle_) entry.connection->ReleaseMemory();
}

void ConnectionCache::ExpireLocked(std::list<Entry>& expired) {
  const auto limit = std::chrono::seconds(ConfiguracaoBanco().idleConnectionSeconds);
  const SteadyTime now = SteadyNow();
  for (auto it = idle_.begin(); it != idle_.end();) {
    auto next = std::next(it);
    if (now - it->since > limit) expired.splice(expired.end(), idle_, it);
    it = next;
  }
}

std::unique_ptr<Connection> ConnectionCache::Take(const std::string& definition) {
  for (;;) {
    std::list<Entry> discarded;  // closed after the lock is released
    std::unique_ptr<Connection> found;
    {
      std::lock_guard lock(mutex_);
      ExpireLocked(discarded);
      for (auto it = idle_.begin(); it != idle_.end(); ++it) {
        if (it->definition == definition) {
          found = std::move(it->connection);
          idle_.erase(it);
          break;
        }
      }
    }
    discarded.clear();
    if (!found) return nullptr;
    // A session that died while idle is dropped and the next one tried.
    if (found->ResetState()) {
      std::lock_guard lock(mutex_);
      ++reuses_;
      DatabaseCounters().sessionsReused.Add();
      return found;
    }
  }
}

void ConnectionCache::Park(std::unique_ptr<Connection> connection) {
  if (!connection || !connection->IsOpen() || connection->Definition().empty()) return;
  // Only the use ends here; the full reset runs once, when the session is taken again.
  if (!connection->EndUse()) return;  // destroyed here: closes the session
  const DatabaseSettings settings = ConfiguracaoBanco();
  if (settings.idleConnectionsTotal <= 0 || settings.idleConnectionsPerDefinition <= 0) return;
  std::list<Entry> discarded;
  {
    std::lock_guard lock(mutex_);
    ExpireLocked(discarded);
    const std::string& def = connection->Definition();
    int same = 0;
    for (auto it = idle_.begin(); it != idle_.end();) {
      auto next = std::next(it);
      if (it->definition == def && ++same >= settings.idleConnectionsPerDefinition)
        discarded.splice(discarded.end(), idle_, it);  // the oldest of this definition go
      it = next;
    }
    while (static_cast<int>(idle_.size()) >= settings.idleConnectionsTotal)
      discarded.splice(discarded.end(), idle_, std::prev(idle_.end()));
    idle_.push_front(Entry{def, std::move(connection), SteadyNow()});
  }
}

void ConnectionCache::Clear() {
  std::list<Entry> all;
  {
    std::lock_guard lock(mutex_);
    all.swap(idle_);
  }
}

void ConnectionCache::Clear(const std::set<std::string>& definitions) {
  std::list<Entry> discarded;  // closed after the lock is released
  {
    std::lock_guard lock(mutex_);
    for (auto it = idle_.begin(); it != idle_.end();) {
      auto next = std::next(it);
      if (definitions.count(it->definition)) discarded.splice(discarded.end(), idle_, it);
      it = next;
    }
  }
}

size_t ConnectionCache::IdleCount() const {
  std::lock_guard lock(mutex_);
  return idle_.size();
}

uint64_t ConnectionCache::ReuseCount() const {
  std::lock_guard lock(mutex_);
  return reuses_;
}

}  // namespace velmora::database
