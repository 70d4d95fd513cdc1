#pragma once
// One HTTP session: who authenticated, with which roles, and the named values and objects the
// hooks and server methods keep in it. Shared by the session table and by the requests that
// run in it; every member is safe to use from several threads.
#include <any>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "util/datetime.h"

namespace velmora::http {
class Session {
 public:
  using Clock = std::chrono::steady_clock;

  Session(uint64_t id, std::string name, std::string userName);
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // Numeric id (creation order) and name (the opaque id clients send in the Pragma header).
  uint64_t Id() const { return id_; }
  const std::string& Name() const { return name_; }
  const std::string& UserName() const { return userName_; }
  util::TDateTime StartTime() const { return startTime_; }
  // Whole seconds since the session started.
  int64_t DurationSeconds() const;

  std::vector<std::string> Roles() const;
  bool HasAnyRole() const;
  void SetRoles(std::vector<std::string> roles);
  // Role names compare without regard to ASCII letter case.
  bool HasRole(std::string_view role) const;

  // Named text values; names compare without regard to ASCII letter case.
  void SetData(std::string_view name, std::string value);
  std::string GetData(std::string_view name) const;  // empty when absent
  std::optional<std::string> FindData(std::string_view name) const;
  bool RemoveData(std::string_view name);

  // Named objects (any copyable value, typically a pointer or shared_ptr).
  void SetObject(std::string_view name, std::any object);
  std::any GetObject(std::string_view name) const;  // empty std::any when absent
  bool RemoveObject(std::string_view name);

  // True while the session is not in the table: before it was added (a new session being
  // authenticated, or one whose login failed) and after it ended. Requests still running in an
  // ended session finish, but the session is no longer announced to the client.
  bool Terminated() const { return terminated_.load(std::memory_order_acquire); }

  // Time of the last request (start and end of each request renew it).
  void Touch() {
    lastActivity_.store(Clock::now().time_since_epoch().count(), std::memory_order_relaxed);
  }
  Clock::time_point LastActivity() const {
    return Clock::time_point(Clock::duration(lastActivity_.load(std::memory_order_relaxed)));
  }
  // Requests running in this session now; a busy session never expires.
  int ActiveRequests() const { return active_.load(std::memory_order_acquire); }

 private:
  friend class SessionManager;
  friend class SessionRequestScope;

  const uint64_t id_;
  const std::string name_;
  const std::string userName_;
  const util::TDateTime startTime_;
  const Clock::time_point started_;
  std::atomic<Clock::rep> lastActivity_;
  std::atomic<int> active_{0};
  std::atomic<bool> terminated_{true};

  mutable std::mutex mutex_;
  std::vector<std::string> roles_;
  std::vector<std::pair<std::string, std::string>> data_;
  std::vector<std::pair<std::string, std::any>> objects_;
};

// Marks a session busy (and renews it) for the lifetime of the scope.
class SessionRequestScope {
 public:
  explicit SessionRequestScope(Session* session);
  ~SessionRequestScope();
  SessionRequestScope(const SessionRequestScope&) = delete;
  SessionRequestScope& operator=(const SessionRequestScope&) = delete;

 private:
  Session* session_;
};

}  // namespace velmora::http
