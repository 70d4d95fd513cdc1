#pragma once
// A text setting that one thread may change while others read it (the central-service module's
// URLs, credentials and host override are set at start-up and by the server configuration while
// request threads and the web-log sender are calling the central service). Readers get a copy.
#include <mutex>
#include <string>
#include <string_view>
#include <utility>

namespace velmora::central {
class GuardedText {
 public:
  GuardedText() = default;
  explicit GuardedText(std::string value) : value_(std::move(value)) {}
  GuardedText(const GuardedText&) = delete;
  GuardedText& operator=(const GuardedText&) = delete;

  GuardedText& operator=(std::string value) {
    std::lock_guard lock(mutex_);
    value_ = std::move(value);
    return *this;
  }
  GuardedText& operator=(std::string_view value) { return *this = std::string(value); }
  GuardedText& operator=(const char* value) { return *this = std::string(value); }

  std::string get() const {
    std::lock_guard lock(mutex_);
    return value_;
  }
  operator std::string() const { return get(); }
  bool empty() const {
    std::lock_guard lock(mutex_);
    return value_.empty();
  }

 private:
  mutable std::mutex mutex_;
  std::string value_;
};

}  // namespace velmora::central
