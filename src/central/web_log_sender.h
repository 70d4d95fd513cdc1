#pragma once
// The hand-over of log lines to the central service's log. GravaLog runs on every thread and
// must never wait on the network, so the lines go to ONE background sender thread that makes
// the central calls (GravaLogWeb, GravaLogWebErro of the central-service module).
//
// Drop rule: the central service's log is best effort by design (its calls take the engine with
// no wait at all). A hand-over is taken only when the engine is free and the sender is neither
// in a call nor already holding an item of the same kind (one pending log line and one pending
// error report); otherwise it is dropped at once. The local log file is written by GravaLog
// before the hand-over and never depends on it.
//
// Stop: the service stops the engine's calls first (TRestPadrao::StopCalls), which ends a call
// the sender is in; Stop then never waits for the central service. Items still pending at Stop
// are dropped (counted, and one local log line tells how many).
//
// Usage (start-up): WebLogSender sender(rest); SetWebLogSink(&sender); ... at shutdown
// rest.StopCalls(); SetWebLogSink(nullptr); then destroy or Stop() the sender.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "logging/log.h"
#include "util/datetime.h"

namespace velmora::central {
class TRestPadrao;

class WebLogSender final : public logging::WebLogSink {
 public:
  explicit WebLogSender(TRestPadrao& rest);
  ~WebLogSender() override;  // Stop()
  WebLogSender(const WebLogSender&) = delete;
  WebLogSender& operator=(const WebLogSender&) = delete;

  // WebLogSink: never block; see the drop rule above.
  void GravaLogWeb(const std::string& message) override;
  void GravaLogWebErro(const std::string& message, int count) override;

  // Ends the sender thread once its call (if any) returns and joins it; what is still pending is
  // dropped and, when anything was, logged as "<n> linha(s) de log web descartada(s) na parada".
  // Later hand-overs are dropped. Idempotent. Bounded by the call in progress: at once after
  // StopCalls, otherwise up to the engine's time-out.
  void Stop();

  struct Counters {
    uint64_t accepted = 0;  // handed to the sender
    uint64_t dropped = 0;   // refused (engine or sender busy, or stopped) or pending at Stop
    uint64_t sent = 0;      // central calls made by the sender
  };
  Counters counters() const;
  // Waits (bounded) until nothing is pending and no call is in progress. For tests and shutdown.
  bool WaitIdle(std::chrono::milliseconds bound);

 private:
  struct Item {
    std::string message;
    int count = 0;
    util::TDateTime when = 0.0;
  };

  bool Accepts(const std::optional<Item>& slot) const;  // under mutex_
  void Run();

  TRestPadrao& rest_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable idle_;
  std::optional<Item> line_;   // pending log line
  std::optional<Item> error_;  // pending error report
  bool sending_ = false;
  bool stopping_ = false;
  Counters counters_;
  std::thread thread_;
};

}  // namespace velmora::central
