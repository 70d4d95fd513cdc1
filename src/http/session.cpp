#include "http/session.h"

#include <algorithm>

#include "core/clock.h"
#include "util/text.h"

namespace velmora::http {

using namespace velmora::util;
using namespace velmora::core;

namespace {

template <class Pairs>
auto FindNamed(Pairs& pairs, std::string_view name) {
  return std::find_if(pairs.begin(), pairs.end(),
                      [name](const auto& p) { return EqualsIgnoreCase(p.first, name); });
}

}  // namespace

Session::Session(uint64_t id, std::string name, std::string userName)
    : id_(id),
      name_(std::move(name)),
      userName_(std::move(userName)),
      startTime_(Now()),
      started_(Clock::now()),
      lastActivity_(started_.time_since_epoch().count()) {
  // Every request of a new session stores a few values (address, client, protocol, start time).
  data_.reserve(6);
}

int64_t Session::DurationSeconds() const {
  return std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - started_).count();
}

std::vector<std::string> Session::Roles() const {
  std::lock_guard lock(mutex_);
  return roles_;
}

bool Session::HasAnyRole() const {
  std::lock_guard lock(mutex_);
  return !roles_.empty();
}

void Session::SetRoles(std::vector<std::string> roles) {
  std::lock_guard lock(mutex_);
  roles_ = std::move(roles);
}

bool Session::HasRole(std::string_view role) const {
  std::lock_guard lock(mutex_);
  return std::any_of(roles_.begin(), roles_.end(),
                     [role](const std::string& r) { return EqualsIgnoreCase(r, role); });
}

void Session::SetData(std::string_view name, std::string value) {
  std::lock_guard lock(mutex_);
  auto it = FindNamed(data_, name);
  if (it != data_.end()) {
    it->second = std::move(value);
  } else {
    data_.emplace_back(std::string(name), std::move(value));
  }
}

std::string Session::GetData(std::string_view name) const {
  std::lock_guard lock(mutex_);
  auto it = FindNamed(data_, name);
  return it == data_.end() ? std::string() : it->second;
}

std::optional<std::string> Session::FindData(std::string_view name) const {
  std::lock_guard lock(mutex_);
  auto it = FindNamed(data_, name);
  if (it == data_.end()) return std::nullopt;
  return it->second;
}

bool Session::RemoveData(std::string_view name) {
  std::lock_guard lock(mutex_);
  auto it = FindNamed(data_, name);
  if (it == data_.end()) return false;
  data_.erase(it);
  return true;
}

void Session::SetObject(std::string_view name, std::any object) {
  std::lock_guard lock(mutex_);
  auto it = FindNamed(objects_, name);
  if (it != objects_.end()) {
    it->second = std::move(object);
  } else {
    objects_.emplace_back(std::string(name), std::move(object));
  }
}

std::any Session::GetObject(std::string_view name) const {
  std::lock_guard lock(mutex_);
  auto it = FindNamed(objects_, name);
  return it == objects_.end() ? std::any() : it->second;
}

bool Session::RemoveObject(std::string_view name) {
  std::lock_guard lock(mutex_);
  auto it = FindNamed(objects_, name);
  if (it == objects_.end()) return false;
  objects_.erase(it);
  return true;
}

SessionRequestScope::SessionRequestScope(Session* session) : session_(session) {
  if (session_) {
    session_->active_.fetch_add(1, std::memory_order_acq_rel);
    session_->Touch();
  }
}

SessionRequestScope::~SessionRequestScope() {
  if (session_) {
    session_->Touch();
    session_->active_.fetch_sub(1, std::memory_order_acq_rel);
  }
}

}  // namespace velmora::http
