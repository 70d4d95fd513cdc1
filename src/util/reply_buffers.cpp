#include "util/reply_buffers.h"

#include <atomic>
#include <mutex>
#include <vector>

#include "util/process_info.h"

namespace velmora::util {

namespace replybuffers {
namespace {

using Clock = std::chrono::steady_clock;

// Smaller replies come from the allocator's caches cheaply; larger ones than kLargest are rare
// enough not to pin that much memory for.
constexpr size_t kSmallest = 64 * 1024;
constexpr size_t kLargest = 64 * 1024 * 1024;
// Enough for every worker of a busy server to find one, with a bound on what a burst can pin.
constexpr size_t kMaxKept = 32;
constexpr size_t kMaxKeptBytes = 256 * 1024 * 1024;

struct Pool {
  std::mutex mutex;
  std::vector<std::string> kept;  // guarded by mutex
  size_t keptBytes = 0;           // guarded by mutex
  // Since the last release: a large buffer went through (so the allocator may hold free memory
  // worth handing back), and when the last one did.
  std::atomic<bool> used{false};
  std::atomic<Clock::rep> lastUse{0};
  std::atomic<void (*)()> onIdleRelease{nullptr};
};

Pool& ThePool() {
  static auto* pool = new Pool;  // never destroyed: replies may be given back during exit
  return *pool;
}

void Touch(Pool& pool) {
  pool.lastUse.store(Clock::now().time_since_epoch().count(), std::memory_order_relaxed);
  if (!pool.used.load(std::memory_order_relaxed)) pool.used.store(true, std::memory_order_relaxed);
}

}  // namespace

std::string Take() {
  Pool& pool = ThePool();
  std::string buffer;
  {
    std::lock_guard lock(pool.mutex);
    if (!pool.kept.empty()) {
      buffer = std::move(pool.kept.back());
      pool.kept.pop_back();
      pool.keptBytes -= buffer.capacity();
    }
  }
  if (buffer.capacity() >= kSmallest) Touch(pool);
  return buffer;
}

void GiveBack(std::string&& buffer) {
  const size_t capacity = buffer.capacity();
  if (capacity < kSmallest) return;
  Pool& pool = ThePool();
  Touch(pool);
  if (capacity > kLargest) return;
  std::string keep = std::move(buffer);
  keep.clear();
  std::lock_guard lock(pool.mutex);
  if (pool.kept.size() >= kMaxKept || pool.keptBytes + capacity > kMaxKeptBytes) return;
  pool.keptBytes += capacity;
  pool.kept.push_back(std::move(keep));
}

void OnIdleRelease(void (*release)()) { ThePool().onIdleRelease.store(release); }

void ReleaseIdle(Clock::duration idle) {
  Pool& pool = ThePool();
  if (!pool.used.load(std::memory_order_relaxed)) return;
  const Clock::time_point last{Clock::duration(pool.lastUse.load(std::memory_order_relaxed))};
  if (Clock::now() - last < idle) return;
  std::vector<std::string> freed;
  {
    std::lock_guard lock(pool.mutex);
    freed.swap(pool.kept);
    pool.keptBytes = 0;
    pool.used.store(false, std::memory_order_relaxed);
  }
  freed.clear();
  if (auto* release = pool.onIdleRelease.load()) release();
  // Large replies leave free memory in every thread's arena; without this most of it stays
  // mapped after the burst.
  LiberaMemoria();
}

size_t KeptCount() {
  Pool& pool = ThePool();
  std::lock_guard lock(pool.mutex);
  return pool.kept.size();
}

size_t KeptBytes() {
  Pool& pool = ThePool();
  std::lock_guard lock(pool.mutex);
  return pool.keptBytes;
}

}  // namespace replybuffers

}  // namespace velmora::util
