#pragma once
// The table of open sessions. Lookups (one per request) take a shared lock; creating, ending
// and sweeping take it exclusively. Sessions are listed in creation order.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "http/login_guard.h"
#include "http/session.h"

namespace velmora::http {
class SessionManager {
 public:
  SessionManager() = default;
  SessionManager(const SessionManager&) = delete;
  SessionManager& operator=(const SessionManager&) = delete;

  // Sessions end this long after their last request; 0 or less: never.
  void SetTimeout(std::chrono::milliseconds timeout) { timeoutMs_.store(timeout.count()); }
  std::chrono::milliseconds Timeout() const { return std::chrono::milliseconds(timeoutMs_.load()); }

  // A new session with a fresh random name, not yet in the table (authentication decides).
  std::shared_ptr<Session> NewSession(std::string userName);
  // Puts an authenticated session into the table.
  void Add(const std::shared_ptr<Session>& session);
  // Creates and adds in one step (tests, internal callers).
  std::shared_ptr<Session> Open(std::string userName, std::vector<std::string> roles = {});

  // The live session of that name, or null (unknown, ended or expired; an expired one is
  // ended on the way).
  std::shared_ptr<Session> Find(std::string_view name);
  std::shared_ptr<Session> FindById(uint64_t id) const;

  std::vector<std::shared_ptr<Session>> List() const;  // creation order
  size_t Count() const;

  bool Terminate(std::string_view name);
  void Terminate(Session& session);
  size_t TerminateAll();

  // How many sessions may stay open (0: no limit). Past it, EndLeastRecentlyUsed ends the
  // sessions whose last request is oldest until no more than the limit are left; sessions
  // running a request are kept. Ending every session instead would let any account log every
  // client out. Returns how many it ended.
  void SetLimit(size_t limit) { limit_.store(limit); }
  size_t Limit() const { return limit_.load(); }
  size_t EndLeastRecentlyUsed();
  // Ends every idle session whose time-out has passed; returns how many.
  size_t SweepExpired();

  // Milliseconds until the session expires if no request comes (never negative).
  int64_t MillisecondsLeft(const Session& session) const;
  bool Expired(const Session& session) const;

  // Refused logins and their delays; kept, like the sessions, across restarts of the server.
  LoginGuard& Logins() { return logins_; }

  // The session of the request the calling thread is running (null outside requests).
  static std::shared_ptr<Session> Current();

  // Sets the calling thread's current session for its lifetime (the worker running a request).
  class CurrentScope {
   public:
    explicit CurrentScope(std::shared_ptr<Session> session);
    ~CurrentScope();
    CurrentScope(const CurrentScope&) = delete;
    CurrentScope& operator=(const CurrentScope&) = delete;

   private:
    std::shared_ptr<Session> previous_;
  };

 private:
  void EraseLocked(Session& session);

  std::atomic<int64_t> timeoutMs_{600000};
  std::atomic<size_t> limit_{100};
  std::atomic<uint64_t> nextId_{1};
  mutable std::shared_mutex mutex_;
  std::unordered_map<std::string_view, std::shared_ptr<Session>>
      byName_;  // keys view Session::Name()
  std::map<uint64_t, std::shared_ptr<Session>> byId_;
  LoginGuard logins_;
};

}  // namespace velmora::http
