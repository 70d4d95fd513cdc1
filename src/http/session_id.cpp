#include "http/session_id.h"

#ifdef _WIN32
#include <windows.h>
// After windows.h, which it needs.
#include <bcrypt.h>
#else
#include <openssl/rand.h>
#include <pthread.h>
#endif

#include <atomic>
#include <cstring>
#include <stdexcept>

namespace velmora::http {

namespace {

// Bytes from the system's cryptographic generator; false when it fails.
bool RandomBytes(unsigned char* bytes, size_t count) {
#ifdef _WIN32
  return BCRYPT_SUCCESS(::BCryptGenRandom(nullptr, bytes, static_cast<ULONG>(count),
                                          BCRYPT_USE_SYSTEM_PREFERRED_RNG));
#else
  return RAND_bytes(bytes, static_cast<int>(count)) == 1;
#endif
}

#ifndef _WIN32
// Bumped in a forked child, whose copies of the threads' reserves must not be used again.
std::atomic<unsigned> gForks{0};
void CountFork() { gForks.fetch_add(1, std::memory_order_relaxed); }
#endif

// Random bytes of this thread, drawn from the generator a few hundred at a time: each draw
// checks the process id with a system call (the generator's own fork check), once per session
// otherwise. A byte handed out is wiped from the reserve.
class Reserve {
 public:
  bool Take(unsigned char* bytes, size_t count) {
#ifndef _WIN32
    const unsigned forks = gForks.load(std::memory_order_relaxed);
    if (forks != forks_) {
      forks_ = forks;
      next_ = sizeof pool_;
    }
#endif
    if (sizeof pool_ - next_ < count) {
      if (!RandomBytes(pool_, sizeof pool_)) return false;
      next_ = 0;
    }
    std::memcpy(bytes, pool_ + next_, count);
    std::memset(pool_ + next_, 0, count);
    next_ += count;
    return true;
  }

 private:
  unsigned char pool_[18 * 32];
  size_t next_ = sizeof pool_;
#ifndef _WIN32
  unsigned forks_ = 0;
#endif
};

}  // namespace

std::string NewSessionName() {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
#ifndef _WIN32
  static const int registered = ::pthread_atfork(nullptr, nullptr, CountFork);
  (void)registered;
#endif
  thread_local Reserve reserve;
  unsigned char bytes[18];
  if (!reserve.Take(bytes, sizeof bytes)) {
    throw std::runtime_error("random generator failed");
  }
  std::string name;
  name.reserve(24);
  for (size_t i = 0; i < sizeof bytes; i += 3) {
    const auto v = static_cast<unsigned>((bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2]);
    name.push_back(kAlphabet[(v >> 18) & 63]);
    name.push_back(kAlphabet[(v >> 12) & 63]);
    name.push_back(kAlphabet[(v >> 6) & 63]);
    name.push_back(kAlphabet[v & 63]);
  }
  return name;
}

}  // namespace velmora::http
