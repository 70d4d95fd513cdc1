#pragma once
// The service's monitoring listener (MonitorServer) with its three paths:
//   GET /health   200 "ok" while the process is up;
//   GET /ready    200 "ready" when the server is configured, its HTTP server runs and is not
//                 paused, and the head-office database answers; otherwise 503 with the reason;
//   GET /metrics  the counters of every layer in the Prometheus text format;
//   GET /status   an HTML page of the same figures and their recent history, for a person;
//   GET /status.json  what that page shows, as JSON;
//   GET /openapi.json  the OpenAPI description of the server classes offered now.
// It answers while the HTTP server is stopped or paused, and asks for no login: it listens on
// the loopback address unless the installation says otherwise ([HTTP] MONITOR_ADDRESS).
//
// Thread rules: Start and Stop from the control thread (never from a handler); the answers run
// on the monitor's worker threads. The head-office check runs one at a time and its answer is
// reused for ReadyCacheTime, so scrapes never pile up on the database.
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>

#include "app/status_page.h"
#include "http/monitor_server.h"

namespace velmora::app {
class TServerPadrao;

class ServiceMonitor {
 public:
  static constexpr std::chrono::milliseconds kReadyCacheTime{1000};

  explicit ServiceMonitor(TServerPadrao& server);
  ~ServiceMonitor();
  ServiceMonitor(const ServiceMonitor&) = delete;
  ServiceMonitor& operator=(const ServiceMonitor&) = delete;

  // Listens where the server's transport settings say (HttpSettings::monitor_address and
  // monitor_port; nothing when the port is negative), after stopping a listener already
  // running. A failure is logged and leaves the monitor off: the service runs without it.
  void Start();
  void Stop();
  // The port listened on; 0 when off.
  uint16_t Port() const { return monitor_.Port(); }

  http::MonitorReply Health() const;
  http::MonitorReply Ready();
  http::MonitorReply Metrics() const;
  http::MonitorReply Status();
  http::MonitorReply StatusJson();
  http::MonitorReply OpenApi();

  // Records the counters in the status page's history (kept at most every few seconds); the
  // service timer calls it on its ticks, the page on every look. Any thread.
  void Sample();

 private:
  // "" when the head office answers, else the reason; reuses an answer younger than the cache
  // time.
  std::string HeadOfficeProblem();
  // The status page's figures now, against the history; adds now to the history.
  StatusReport Report();

  TServerPadrao& server_;
  http::MonitorServer monitor_;
  std::mutex checkMutex_;  // one head-office check at a time; guards the cached answer
  std::chrono::steady_clock::time_point checkedAt_{};
  bool checked_ = false;
  std::string lastProblem_;
  StatusHistory history_;
};

// The metrics page of the process (what GET /metrics answers).
std::string MetricsPage(TServerPadrao& server);

}  // namespace velmora::app
