#include "central/web_log_sender.h"

#include <exception>

#include "central/central_metrics.h"
#include "central/rest_padrao.h"
#include "core/clock.h"
#include "logging/log.h"

namespace velmora::central {

using namespace velmora::util;
using namespace velmora::core;
using namespace velmora::logging;
using namespace velmora::database;

WebLogSender::WebLogSender(TRestPadrao& rest) : rest_(rest), thread_([this] { Run(); }) {}

WebLogSender::~WebLogSender() { Stop(); }

bool WebLogSender::Accepts(const std::optional<Item>& slot) const {
  return !stopping_ && !sending_ && !slot.has_value() && !rest_.Ocupado() && !rest_.CallsStopped();
}

void WebLogSender::GravaLogWeb(const std::string& message) {
  std::unique_lock lock(mutex_);
  if (!Accepts(line_)) {
    ++counters_.dropped;
    CentralCounters().webLogDropped.Add();
    return;
  }
  line_ = Item{message, 0, Now()};
  ++counters_.accepted;
  lock.unlock();
  wake_.notify_one();
}

void WebLogSender::GravaLogWebErro(const std::string& message, int count) {
  std::unique_lock lock(mutex_);
  if (!Accepts(error_)) {
    ++counters_.dropped;
    CentralCounters().webLogDropped.Add();
    return;
  }
  error_ = Item{message, count, Now()};
  ++counters_.accepted;
  lock.unlock();
  wake_.notify_one();
}

void WebLogSender::Run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stopping_ || line_ || error_; });
    if (stopping_) break;  // what is pending stays for Stop to count
    std::optional<Item> error = std::move(error_);
    std::optional<Item> line = std::move(line_);
    error_.reset();
    line_.reset();
    sending_ = true;
    lock.unlock();
    // The module's operations never raise; the guard keeps a surprise from ending the thread.
    try {
      if (error) rest_.GravaLogWebErro(error->message, error->count, error->when);
    } catch (const std::exception&) {
    }
    try {
      if (line) rest_.GravaLogWeb(line->message, line->when);
    } catch (const std::exception&) {
    }
    lock.lock();
    counters_.sent += (error ? 1u : 0u) + (line ? 1u : 0u);
    sending_ = false;
    idle_.notify_all();
  }
  idle_.notify_all();
}

void WebLogSender::Stop() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_one();
  if (!thread_.joinable()) return;
  thread_.join();
  uint64_t descartadas = 0;
  {
    std::lock_guard lock(mutex_);
    descartadas = (line_ ? 1u : 0u) + (error_ ? 1u : 0u);
    line_.reset();
    error_.reset();
    counters_.dropped += descartadas;
  }
  idle_.notify_all();
  // Outside the lock: the log may hand this very line back to the sender (refused, stopped).
  if (descartadas == 1) GravaLog("1 linha de log web descartada na parada.");
  if (descartadas > 1)
    GravaLog(std::to_string(descartadas) + " linhas de log web descartadas na parada.");
}

WebLogSender::Counters WebLogSender::counters() const {
  std::lock_guard lock(mutex_);
  return counters_;
}

bool WebLogSender::WaitIdle(std::chrono::milliseconds bound) {
  std::unique_lock lock(mutex_);
  return idle_.wait_for(lock, bound, [this] { return !sending_ && !line_ && !error_; });
}

}  // namespace velmora::central
