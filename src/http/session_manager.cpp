/*
 * Keeps the open sessions in two maps, by name and by id, that change together under one shared
 * mutex. A session starts outside them, marked terminated; Add clears the mark and enters it, and
 * each way of ending sets the mark and removes both entries. Callers get shared pointers, so an
 * ended session lives on while a request still holds it. Expiry is judged on demand by Find and in
 * bulk by SweepExpired, both through Expired.
 */
#include "http/session_manager.h"

#include <algorithm>
#include <mutex>

#include "http/session_id.h"

namespace velmora::http {

using namespace velmora::util;

namespace {
thread_local std::shared_ptr<Session> tCurrentSession;
}

std::shared_ptr<Session> SessionManager::NewSession(std::string userName) {
  return std::make_shared<Session>(nextId_.fetch_add(1), NewSessionName(), std::move(userName));
}

void SessionManager::Add(const std::shared_ptr<Session>& session) {
  session->Touch();
  std::unique_lock lock(mutex_);
  session->terminated_.store(false, std::memory_order_release);
  // The key is a view of the name inside the session, valid because the entry's own pointer keeps
  // that session alive.
  byName_[session->Name()] = session;
  byId_[session->Id()] = session;
}

std::shared_ptr<Session> SessionManager::Open(std::string userName,
                                              std::vector<std::string> roles) {
  auto session = NewSession(std::move(userName));
  session->SetRoles(std::move(roles));
  Add(session);
  return session;
}

std::shared_ptr<Session> SessionManager::Find(std::string_view name) {
  std::shared_ptr<Session> found;
  {
    std::shared_lock lock(mutex_);
    auto it = byName_.find(name);
    if (it == byName_.end()) return nullptr;
    found = it->second;
  }
  // A live session is returned after the shared lock alone; found keeps it alive once that lock is
  // released.
  if (!Expired(*found)) return found;
  std::unique_lock lock(mutex_);
  // Recheck under the exclusive lock: a request may have renewed it meanwhile.
  if (Expired(*found) && !found->Terminated()) EraseLocked(*found);
  // Also null when another thread ended the session between the two locks.
  return found->Terminated() ? nullptr : found;
}

// Unlike Find, does not check the time-out, so an expired session not yet swept is still returned.
std::shared_ptr<Session> SessionManager::FindById(uint64_t id) const {
  std::shared_lock lock(mutex_);
  auto it = byId_.find(id);
  return it == byId_.end() ? nullptr : it->second;
}

std::vector<std::shared_ptr<Session>> SessionManager::List() const {
  std::shared_lock lock(mutex_);
  std::vector<std::shared_ptr<Session>> out;
  out.reserve(byId_.size());
  for (const auto& [id, session] : byId_) out.push_back(session);
  return out;
}

size_t SessionManager::Count() const {
  std::shared_lock lock(mutex_);
  return byId_.size();
}

bool SessionManager::Terminate(std::string_view name) {
  std::unique_lock lock(mutex_);
  auto it = byName_.find(name);
  if (it == byName_.end()) return false;
  auto keep = it->second;  // EraseLocked drops the map's references
  EraseLocked(*keep);
  return true;
}

void SessionManager::Terminate(Session& session) {
  std::unique_lock lock(mutex_);
  EraseLocked(session);
}

size_t SessionManager::TerminateAll() {
  std::map<uint64_t, std::shared_ptr<Session>> ended;
  {
    std::unique_lock lock(mutex_);
    ended.swap(byId_);
    // ended still owns the sessions here, so the name views used as keys stay valid and clearing
    // destroys no session under the lock.
    byName_.clear();
    for (auto& [id, session] : ended) session->terminated_.store(true, std::memory_order_release);
  }
  return ended.size();  // released outside the lock
}

size_t SessionManager::EndLeastRecentlyUsed() {
  const size_t limit = limit_.load();
  std::vector<std::shared_ptr<Session>> ended;
  {
    std::unique_lock lock(mutex_);
    if (limit == 0 || byId_.size() <= limit) return 0;
    std::vector<Session*> idle;
    idle.reserve(byId_.size());
    for (const auto& [id, session] : byId_)
      if (session->ActiveRequests() == 0) idle.push_back(session.get());
    // With a limit of 100 and 103 sessions, 2 of them idle, min(3, 2) ends 2 and leaves 101 open.
    const size_t excess = std::min(byId_.size() - limit, idle.size());
    std::partial_sort(
        idle.begin(), idle.begin() + static_cast<std::ptrdiff_t>(excess), idle.end(),
        [](const Session* a, const Session* b) { return a->LastActivity() < b->LastActivity(); });
    ended.reserve(excess);
    for (size_t i = 0; i < excess; ++i) {
      ended.push_back(byId_.at(idle[i]->Id()));
      EraseLocked(*idle[i]);
    }
  }
  return ended.size();  // released outside the lock
}

size_t SessionManager::SweepExpired() {
  std::vector<std::shared_ptr<Session>> ended;
  {
    std::unique_lock lock(mutex_);
    for (auto it = byId_.begin(); it != byId_.end();) {
      Session& s = *it->second;
      if (Expired(s)) {
        s.terminated_.store(true, std::memory_order_release);
        byName_.erase(std::string_view(s.Name()));
        ended.push_back(std::move(it->second));
        it = byId_.erase(it);
      } else {
        ++it;
      }
    }
  }
  return ended.size();
}

// With a time-out of 600000 and 1500 ms idle this gives 598500; without a time-out it gives
// INT32_MAX. Running requests are not considered here, unlike in Expired.
int64_t SessionManager::MillisecondsLeft(const Session& session) const {
  const int64_t timeout = timeoutMs_.load();
  if (timeout <= 0) return INT32_MAX;
  const auto idle = std::chrono::duration_cast<std::chrono::milliseconds>(Session::Clock::now() -
                                                                          session.LastActivity())
                        .count();
  return idle >= timeout ? 0 : timeout - idle;
}

bool SessionManager::Expired(const Session& session) const {
  const int64_t timeout = timeoutMs_.load();
  if (timeout <= 0 || session.ActiveRequests() > 0) return false;
  return Session::Clock::now() - session.LastActivity() >= std::chrono::milliseconds(timeout);
}

// Call with mutex_ held exclusively. The pointer comparisons spare another session's entry under
// the same name or id; a session not in the table only gets its mark set.
void SessionManager::EraseLocked(Session& session) {
  session.terminated_.store(true, std::memory_order_release);
  auto it = byName_.find(std::string_view(session.Name()));
  if (it != byName_.end() && it->second.get() == &session) byName_.erase(it);
  auto jt = byId_.find(session.Id());
  if (jt != byId_.end() && jt->second.get() == &session) byId_.erase(jt);
}

std::shared_ptr<Session> SessionManager::Current() { return tCurrentSession; }

// Scopes nest: the replaced session is kept and put back by the destructor, so they must end in
// reverse order on the same thread.
SessionManager::CurrentScope::CurrentScope(std::shared_ptr<Session> session)
    : previous_(std::exchange(tCurrentSession, std::move(session))) {}

SessionManager::CurrentScope::~CurrentScope() { tCurrentSession = std::move(previous_); }

}  // namespace velmora::http
