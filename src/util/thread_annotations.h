#pragma once
// Lock rules the compiler checks: clang's thread-safety attributes (-Wthread-safety) and mutex
// types that carry them. On compilers without the attributes (GCC, MinGW) the macros expand to
// nothing and the types are thin wrappers over the standard mutexes, with the same behaviour.
//
// A member declared GUARDED_BY(m) may be read or written only while m is held; a function
// declared REQUIRES(m) may be called only while m is held. Hold a lock through ScopedLock (the
// standard guards carry no attributes, so the analysis would not see them hold anything).
// The analysis works one function at a time: taking a recursive mutex again in a callee is not
// reported, taking it twice in the same function is.
#include <mutex>

namespace velmora::util {
#if defined(__clang__)
#define VELMORA_THREAD_ATTRIBUTE(x) __attribute__((x))
#else
#define VELMORA_THREAD_ATTRIBUTE(x)
#endif

#define CAPABILITY(x) VELMORA_THREAD_ATTRIBUTE(capability(x))
#define SCOPED_CAPABILITY VELMORA_THREAD_ATTRIBUTE(scoped_lockable)
#define GUARDED_BY(x) VELMORA_THREAD_ATTRIBUTE(guarded_by(x))
#define PT_GUARDED_BY(x) VELMORA_THREAD_ATTRIBUTE(pt_guarded_by(x))
#define REQUIRES(...) VELMORA_THREAD_ATTRIBUTE(requires_capability(__VA_ARGS__))
#define ACQUIRE(...) VELMORA_THREAD_ATTRIBUTE(acquire_capability(__VA_ARGS__))
#define RELEASE(...) VELMORA_THREAD_ATTRIBUTE(release_capability(__VA_ARGS__))
#define TRY_ACQUIRE(...) VELMORA_THREAD_ATTRIBUTE(try_acquire_capability(__VA_ARGS__))
#define EXCLUDES(...) VELMORA_THREAD_ATTRIBUTE(locks_excluded(__VA_ARGS__))
#define RETURN_CAPABILITY(x) VELMORA_THREAD_ATTRIBUTE(lock_returned(x))
#define NO_THREAD_SAFETY_ANALYSIS VELMORA_THREAD_ATTRIBUTE(no_thread_safety_analysis)

// A standard mutex as a capability. Lockable, so the standard guards still accept it where no
// guarded member is touched (e.g. a try_lock in a test).
template <class N>
class CAPABILITY("mutex") AnnotatedMutex {
 public:
  using native_type = N;

  void lock() ACQUIRE() { m_.lock(); }
  void unlock() RELEASE() { m_.unlock(); }
  bool try_lock() TRY_ACQUIRE(true) { return m_.try_lock(); }

  // The standard mutex, for a std::condition_variable's wait (through ScopedLock::Native).
  N& Native() { return m_; }

 private:
  N m_;
};

using Mutex = AnnotatedMutex<std::mutex>;
using RecursiveMutex = AnnotatedMutex<std::recursive_mutex>;

// Holds the mutex from construction to destruction; may release and take it again in between
// (unlock/lock), and hands the underlying std::unique_lock to a condition variable's wait, which
// gives the mutex back held.
template <class M>
class SCOPED_CAPABILITY ScopedLock {
 public:
  explicit ScopedLock(M& m) ACQUIRE(m) : lock_(m.Native()) {}
  ~ScopedLock() RELEASE() {}
  ScopedLock(const ScopedLock&) = delete;
  ScopedLock& operator=(const ScopedLock&) = delete;

  void lock() ACQUIRE() { lock_.lock(); }
  void unlock() RELEASE() { lock_.unlock(); }

  std::unique_lock<typename M::native_type>& Native() { return lock_; }

 private:
  std::unique_lock<typename M::native_type> lock_;
};

template <class M>
ScopedLock(M&) -> ScopedLock<M>;

}  // namespace velmora::util
