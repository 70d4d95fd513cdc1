#include "app/service_monitor.h"

#include "app/server_padrao.h"
#include "central/central_metrics.h"
#include "database/conexao_padrao.h"
#include "database/database_metrics.h"
#include "http/openapi.h"
#include "logging/log.h"
#include "logging/log_metrics.h"
#include "util/metrics.h"
#include "util/process_info.h"
#include "version.h"

namespace velmora::app {

using namespace velmora::util;
using namespace velmora::core;
using namespace velmora::logging;
using namespace velmora::central;
using namespace velmora::http;
using namespace velmora::methods;
using namespace velmora::database;

namespace {

MonitorReply Text(unsigned status, std::string body) {
  return MonitorReply{status, kMonitorTextType, std::move(body)};
}

}  // namespace

ServiceMonitor::ServiceMonitor(TServerPadrao& server) : server_(server) {
  monitor_.Route("/health", [this] { return Health(); });
  monitor_.Route("/ready", [this] { return Ready(); });
  monitor_.Route("/metrics", [this] { return Metrics(); });
  monitor_.Route("/status", [this] { return Status(); });
  monitor_.Route("/status.json", [this] { return StatusJson(); });
  monitor_.Route("/openapi.json", [this] { return OpenApi(); });
}

ServiceMonitor::~ServiceMonitor() { Stop(); }

void ServiceMonitor::Start() {
  Stop();
  const HttpSettings settings = server_.DSServer1().Settings();
  if (settings.monitor_port < 0) return;
  try {
    monitor_.Start(settings.monitor_address, static_cast<uint16_t>(settings.monitor_port));
    Sample();  // the status page's first point of comparison
    GravaLog("Monitor HTTP em http://" + settings.monitor_address + ":" +
             std::to_string(monitor_.Port()) + "/ (health, ready, metrics, status).");
  } catch (const std::exception& e) {
    GravaLog(std::string("Erro ao iniciar monitor HTTP: ") + e.what());
  }
}

void ServiceMonitor::Stop() { monitor_.Stop(); }

MonitorReply ServiceMonitor::Health() const { return Text(200, "ok"); }

MonitorReply ServiceMonitor::Ready() {
  if (!server_.Configured()) return Text(503, "not configured");
  if (server_.PAUSED.load()) return Text(503, "paused");
  if (!server_.DSServer1().Running()) return Text(503, "paused: HTTP server stopped");
  const std::string problem = HeadOfficeProblem();
  if (!problem.empty()) return Text(503, "head-office database unreachable: " + problem);
  return Text(200, "ready");
}

std::string ServiceMonitor::HeadOfficeProblem() {
  std::lock_guard lock(checkMutex_);
  const auto now = std::chrono::steady_clock::now();
  if (checked_ && now - checkedAt_ < kReadyCacheTime) return lastProblem_;
  lastProblem_ = server_.Conexao().VerificaBancoMatriz();
  checkedAt_ = std::chrono::steady_clock::now();
  checked_ = true;
  return lastProblem_;
}

MonitorReply ServiceMonitor::Metrics() const {
  return MonitorReply{200, kMetricsContentType, MetricsPage(server_)};
}

void ServiceMonitor::Sample() { history_.Offer(TakeStatusSample(server_)); }

StatusReport ServiceMonitor::Report() {
  const std::vector<StatusSample> past = history_.Samples();
  StatusSample now = TakeStatusSample(server_);
  StatusReport report = BuildStatusReport(server_, past, now);
  history_.Offer(std::move(now));
  return report;
}

MonitorReply ServiceMonitor::Status() {
  return MonitorReply{200, "text/html; charset=utf-8", StatusPageHtml(Report())};
}

MonitorReply ServiceMonitor::StatusJson() {
  return MonitorReply{200, "application/json; charset=utf-8", StatusPageJson(Report())};
}

MonitorReply ServiceMonitor::OpenApi() {
  HttpServer& http = server_.DSServer1();
  return MonitorReply{200, "application/json; charset=utf-8",
                      OpenApiText(http.Classes(), http.Settings(), VELMORA_VERSION_TEXT)};
}

std::string MetricsPage(TServerPadrao& server) {
  HttpServer& http = server.DSServer1();
  HttpMetrics& hm = http.Metrics();
  MetricsText page;

  page.Family("velmora01_http_requests_total", "counter",
              "HTTP requests answered, by server class, method and status (class and method "
              "\"(none)\" when the request reached no server method).");
  for (const auto& [labels, value] : hm.requests.Read()) {
    page.Sample("velmora01_http_requests_total",
                {{"class", labels.at(0)}, {"method", labels.at(1)}, {"status", labels.at(2)}},
                value);
  }
  page.Histogram("velmora01_http_request_duration_seconds",
                 "Time from a request read whole to its answer ready, in seconds.",
                 hm.duration.Read());
  page.Gauge("velmora01_http_requests_in_progress",
             "Requests read whole and not yet answered (queued ones included).",
             hm.inProgress.Value());
  page.Gauge("velmora01_http_requests_queued", "Requests waiting for a worker thread.",
             hm.queued.Value());
  page.Gauge("velmora01_http_body_bytes_in_flight",
             "Bytes of request bodies being read or served (within BODY_BUDGET_BYTES).",
             hm.bodyBytes.Value());
  page.Counter("velmora01_http_received_bytes_total",
               "Bytes read from HTTP clients, counted as their connections close.",
               hm.received.Value());
  page.Gauge("velmora01_http_sessions", "Open sessions of the HTTP server.",
             static_cast<int64_t>(http.Sessions().Count()));
  const LoginGuard& logins = http.Sessions().Logins();
  page.Counter("velmora01_http_login_refusals_total",
               "Logins refused (credentials that match no account).", logins.Refusals().Value());
  page.Counter("velmora01_http_login_delays_total",
               "Login answers held back because their account or address kept failing.",
               logins.Delayed().Value());
  page.Gauge("velmora01_http_server_running",
             "1 while the HTTP server listens, 0 while it is stopped or paused by the service.",
             http.Running() ? 1 : 0);

  const DatabaseMetrics& db = DatabaseCounters();
  page.Gauge("velmora01_db_pool_slots_in_use",
             "Slots of the temporary-connection pool a request holds.",
             server.Conexao().SlotsEmUso());
  page.Gauge("velmora01_db_sessions_open",
             "Physical database sessions open (in use or idle in the reuse cache).",
             db.sessionsOpen.Value());
  page.Counter("velmora01_db_sessions_opened_total", "Physical database sessions opened (logins).",
               db.sessionsOpened.Value());
  page.Counter("velmora01_db_sessions_reused_total",
               "Idle database sessions taken again instead of a new login.",
               db.sessionsReused.Value());

  const CentralMetrics& central = CentralCounters();
  page.Counter("velmora01_central_calls_total",
               "Exchanges with the central web service (each retry counts).",
               central.calls.Value());
  page.Counter("velmora01_central_call_failures_total",
               "Exchanges with the central web service that failed or got a status of 400 or "
               "above.",
               central.failures.Value());
  page.Counter("velmora01_weblog_lines_dropped_total",
               "Log lines and error reports not handed to the central service's log (sender or "
               "engine busy).",
               central.webLogDropped.Value());

  const LogMetrics& log = LogCounters();
  page.Counter("velmora01_log_lines_written_total", "Lines written to the service's daily log.",
               log.linesWritten.Value());
  page.Counter("velmora01_log_line_failures_total",
               "Lines that could not be written to the service's daily log.",
               log.lineFailures.Value());

  page.Gauge("velmora01_process_resident_memory_bytes", "Resident memory of the process in bytes.",
             static_cast<int64_t>(ResidentMemoryBytes()));
  return page.Take();
}

}  // namespace velmora::app
