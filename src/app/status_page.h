#pragma once
// The status page of the monitoring listener, for the operator without Prometheus: the
// service's state, its sessions, the requests by class and method of the last minutes with
// their latency, the central service, the pool, the memory and the day's error lines, with
// small charts of the recent history.
//
// History: StatusHistory keeps the counters as sampled every few seconds (the service timer's
// tick, and every look at the page), at most kCapacity samples, so its memory is bounded; the
// figures of "the last minutes" are the differences between now and the oldest sample within
// the window (since the first sample while the history is younger than the window).
//
// Thread rules: StatusHistory may be offered samples and read from any thread (a mutex of its
// own, held only to copy). The page functions only read what they are given.
#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "util/datetime.h"

namespace velmora::app {

class TServerPadrao;

struct MethodTotals {
  uint64_t requests = 0;
  uint64_t failed = 0;  // answered with status 400 or above
  uint64_t timed = 0;   // of the requests, those whose duration was measured
  uint64_t micros = 0;  // their durations' sum
};

struct StatusSample {
  std::chrono::steady_clock::time_point when{};
  util::TDateTime at = 0;  // the service's clock, for display
  // By (class, method); "(none)" for requests that reached no method.
  std::map<std::pair<std::string, std::string>, MethodTotals> methods;
  uint64_t requests = 0;
  uint64_t failed = 0;
  int64_t sessions = 0;
  int64_t poolSlots = 0;
  int64_t inProgress = 0;
  uint64_t residentBytes = 0;
  uint64_t centralCalls = 0;
  uint64_t centralFailures = 0;
};

// The counters of the server and the process now.
StatusSample TakeStatusSample(TServerPadrao& server);

class StatusHistory {
 public:
  static constexpr size_t kCapacity = 72;                 // six minutes at the spacing below
  static constexpr std::chrono::seconds kSpacing{5};      // between two kept samples
  static constexpr std::chrono::seconds kWindow{5 * 60};  // "the last minutes"

  // Keeps the sample unless the last kept one is younger than kSpacing; the oldest go first.
  void Offer(StatusSample sample);
  std::vector<StatusSample> Samples() const;  // oldest first

 private:
  mutable std::mutex mutex_;
  std::deque<StatusSample> samples_;
};

// One row of the requests table: the window's requests of one method.
struct MethodRow {
  std::string serverClass;
  std::string method;
  uint64_t requests = 0;
  uint64_t failed = 0;
  double averageMs = -1;  // -1: none timed in the window
};

// What the page shows, gathered once for the HTML and the JSON forms.
struct StatusReport {
  util::TDateTime now = 0;
  util::TDateTime started = 0;
  std::string version;
  bool configured = false;
  bool running = false;      // the HTTP server listens
  bool paused = false;       // the PAUSE switch
  std::string configSource;  // "central service", "local copy", or "" while not configured
  int64_t sessions = 0;
  int64_t poolSlots = 0;
  int64_t inProgress = 0;
  uint64_t residentBytes = 0;
  double windowSeconds = 0;  // what the request figures cover
  uint64_t windowRequests = 0;
  uint64_t windowFailed = 0;
  std::vector<MethodRow> methods;  // most requests first
  uint64_t centralCalls = 0;
  uint64_t centralFailures = 0;
  uint64_t webMethodsRun = 0;
  util::TDateTime centralLastSuccess = 0;  // 0: never
  util::TDateTime centralLastFailure = 0;
  std::vector<std::string> errorLines;  // today's, oldest first
  // The history, one point per sample (and now): requests per minute, sessions, slots, MB.
  std::vector<double> requestRate, sessionSeries, slotSeries, memorySeries;
};

inline constexpr size_t kStatusErrorLines = 20;

StatusReport BuildStatusReport(TServerPadrao& server, const std::vector<StatusSample>& history,
                               const StatusSample& current);

std::string StatusPageHtml(const StatusReport& report);
std::string StatusPageJson(const StatusReport& report);

// &, <, >, " and ' as character references.
std::string EscapeHtml(std::string_view text);
// An inline SVG polyline of the values (scaled to their own range); a flat line for fewer than
// two.
std::string Sparkline(const std::vector<double>& values, int width = 160, int height = 36);

}  // namespace velmora::app
