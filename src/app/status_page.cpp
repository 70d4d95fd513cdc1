#include "app/status_page.h"

#include <algorithm>
#include <boost/json.hpp>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "app/server_padrao.h"
#include "central/central_metrics.h"
#include "core/clock.h"
#include "database/conexao_padrao.h"
#include "logging/log.h"
#include "util/process_info.h"
#include "version.h"

namespace velmora::app {

using namespace velmora::util;
using namespace velmora::core;
using namespace velmora::logging;
using namespace velmora::central;
using namespace velmora::http;
using namespace velmora::database;

namespace json = boost::json;

namespace {

unsigned StatusOf(const std::string& label) {
  unsigned status = 0;
  std::from_chars(label.data(), label.data() + label.size(), status);
  return status;
}

double Seconds(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

std::string Fixed(double value, int decimals) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
  return buffer;
}

std::string Moment(TDateTime value) { return value > 0 ? FormatDateTimeDisplay(value) : "never"; }

std::string Megabytes(uint64_t bytes) {
  return Fixed(static_cast<double>(bytes) / (1024.0 * 1024.0), 1) + " MB";
}

std::string Span(double seconds) {
  const auto whole = static_cast<long long>(std::llround(seconds));
  if (whole < 60) return std::to_string(whole) + " s";
  return std::to_string(whole / 60) + " min " + std::to_string(whole % 60) + " s";
}

std::string State(const StatusReport& r) {
  if (!r.configured) return "not configured";
  if (r.paused) return "paused";
  if (!r.running) return "stopped";
  return "running";
}

}  // namespace

StatusSample TakeStatusSample(TServerPadrao& server) {
  StatusSample s;
  s.when = std::chrono::steady_clock::now();
  s.at = Now();
  HttpServer& http = server.DSServer1();
  HttpMetrics& hm = http.Metrics();
  for (const auto& [labels, n] : hm.requests.Read()) {
    MethodTotals& t = s.methods[{labels.at(0), labels.at(1)}];
    t.requests += n;
    s.requests += n;
    if (StatusOf(labels.at(2)) >= 400) {
      t.failed += n;
      s.failed += n;
    }
  }
  for (const auto& [labels, total] : hm.methodDurations.Read()) {
    MethodTotals& t = s.methods[{labels.at(0), labels.at(1)}];
    t.timed = total.count;
    t.micros = total.micros;
  }
  s.sessions = static_cast<int64_t>(http.Sessions().Count());
  s.poolSlots = server.Conexao().SlotsEmUso();
  s.inProgress = hm.inProgress.Value();
  s.residentBytes = ResidentMemoryBytes();
  const CentralMetrics& central = CentralCounters();
  s.centralCalls = central.calls.Value();
  s.centralFailures = central.failures.Value();
  return s;
}

void StatusHistory::Offer(StatusSample sample) {
  std::lock_guard lock(mutex_);
  if (!samples_.empty() && sample.when - samples_.back().when < kSpacing) return;
  samples_.push_back(std::move(sample));
  while (samples_.size() > kCapacity) samples_.pop_front();
}

std::vector<StatusSample> StatusHistory::Samples() const {
  std::lock_guard lock(mutex_);
  return {samples_.begin(), samples_.end()};
}

StatusReport BuildStatusReport(TServerPadrao& server, const std::vector<StatusSample>& history,
                               const StatusSample& current) {
  StatusReport r;
  r.now = current.at;
  r.started = server.SERVER_STARTTIME.load();
  r.version = VELMORA_VERSION_TEXT;
  r.configured = server.Configured();
  r.running = server.DSServer1().Running();
  r.paused = server.PAUSED.load();
  if (r.configured) r.configSource = server.CfgOffline() ? "local copy" : "central service";
  r.sessions = current.sessions;
  r.poolSlots = current.poolSlots;
  r.inProgress = current.inProgress;
  r.residentBytes = current.residentBytes;

  // The baseline: the oldest sample within the window (none: the counters from zero).
  const StatusSample* base = nullptr;
  for (const StatusSample& s : history) {
    if (current.when - s.when <= StatusHistory::kWindow && s.when <= current.when) {
      base = &s;
      break;
    }
  }
  static const StatusSample kZero;
  const StatusSample& from = base ? *base : kZero;
  r.windowSeconds = base ? Seconds(current.when - base->when) : -1;
  r.windowRequests = current.requests - std::min(current.requests, from.requests);
  r.windowFailed = current.failed - std::min(current.failed, from.failed);
  for (const auto& [key, now] : current.methods) {
    MethodTotals before;
    if (auto it = from.methods.find(key); it != from.methods.end()) before = it->second;
    MethodRow row{key.first, key.second, now.requests - std::min(now.requests, before.requests),
                  now.failed - std::min(now.failed, before.failed), -1};
    const uint64_t timed = now.timed - std::min(now.timed, before.timed);
    if (timed > 0) {
      const uint64_t micros = now.micros - std::min(now.micros, before.micros);
      row.averageMs = static_cast<double>(micros) / static_cast<double>(timed) / 1000.0;
    }
    if (row.requests > 0) r.methods.push_back(std::move(row));
  }
  std::stable_sort(r.methods.begin(), r.methods.end(),
                   [](const MethodRow& a, const MethodRow& b) { return a.requests > b.requests; });

  const CentralMetrics& central = CentralCounters();
  r.centralCalls = central.calls.Value();
  r.centralFailures = central.failures.Value();
  r.webMethodsRun = central.webMethodsRun.Value();
  r.centralLastSuccess = central.lastSuccess.load();
  r.centralLastFailure = central.lastFailure.load();
  r.errorLines = TodaysErrorLines(kStatusErrorLines);

  std::vector<const StatusSample*> points;
  for (const StatusSample& s : history) points.push_back(&s);
  if (points.empty() || points.back()->when < current.when) points.push_back(&current);
  for (size_t i = 0; i < points.size(); ++i) {
    const StatusSample& p = *points[i];
    r.sessionSeries.push_back(static_cast<double>(p.sessions));
    r.slotSeries.push_back(static_cast<double>(p.poolSlots));
    r.memorySeries.push_back(static_cast<double>(p.residentBytes) / (1024.0 * 1024.0));
    if (i == 0) continue;
    const StatusSample& q = *points[i - 1];
    const double span = Seconds(p.when - q.when);
    const double added = static_cast<double>(p.requests - std::min(p.requests, q.requests));
    r.requestRate.push_back(span > 0 ? added * 60.0 / span : 0);
  }
  return r;
}

std::string EscapeHtml(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string Sparkline(const std::vector<double>& values, int width, int height) {
  std::string svg = "<svg class=\"spark\" width=\"" + std::to_string(width) + "\" height=\"" +
                    std::to_string(height) + "\" viewBox=\"0 0 " + std::to_string(width) + " " +
                    std::to_string(height) + "\" role=\"img\">";
  const double w = static_cast<double>(width);
  const double h = static_cast<double>(height);
  if (values.size() < 2) {
    svg += "<line x1=\"0\" y1=\"" + Fixed(h - 2, 1) + "\" x2=\"" + Fixed(w, 1) + "\" y2=\"" +
           Fixed(h - 2, 1) + "\"/></svg>";
    return svg;
  }
  const auto [lo, hi] = std::minmax_element(values.begin(), values.end());
  const double range = *hi - *lo;
  std::string points;
  for (size_t i = 0; i < values.size(); ++i) {
    const double x = w * static_cast<double>(i) / static_cast<double>(values.size() - 1);
    const double y = range > 0 ? 2 + (h - 4) * (1 - (values[i] - *lo) / range) : h - 2;
    if (!points.empty()) points += ' ';
    points += Fixed(x, 1) + "," + Fixed(y, 1);
  }
  svg += "<polyline points=\"" + points + "\"/></svg>";
  return svg;
}

namespace {

std::string Figure(const std::string& id, const std::string& label, const std::string& value,
                   const std::vector<double>* series = nullptr) {
  std::string out = "<div class=\"fig\"><div class=\"label\">" + EscapeHtml(label) +
                    "</div><div class=\"value\" id=\"" + id + "\">" + EscapeHtml(value) + "</div>";
  if (series) out += Sparkline(*series);
  return out + "</div>";
}

constexpr const char* kStyle = R"(
body{font:14px/1.4 system-ui,sans-serif;margin:0;background:#f4f5f7;color:#1d2330}
header{background:#1d2330;color:#fff;padding:10px 18px;display:flex;gap:18px;align-items:baseline}
header h1{font-size:18px;margin:0}
.state{padding:2px 10px;border-radius:10px;font-weight:600}
.state.running{background:#2e9d5b}.state.paused,.state.stopped{background:#d08a1d}
.state.not-configured{background:#c23b3b}
main{padding:14px 18px;display:grid;gap:14px}
section{background:#fff;border-radius:6px;padding:10px 14px;box-shadow:0 1px 2px #0002}
h2{font-size:15px;margin:0 0 8px}
.figs{display:flex;flex-wrap:wrap;gap:18px}
.fig .label{color:#5b6475;font-size:12px}.fig .value{font-size:20px;font-weight:600}
svg.spark polyline,svg.spark line{fill:none;stroke:#3b6fd1;stroke-width:1.5}
table{border-collapse:collapse;width:100%}
th,td{text-align:left;padding:3px 8px;border-bottom:1px solid #e3e6ec}
td.n,th.n{text-align:right;font-variant-numeric:tabular-nums}
pre{margin:0;white-space:pre-wrap;word-break:break-all;font-size:12px}
.muted{color:#5b6475}header .muted{color:#b8c0d0}
)";

}  // namespace

std::string StatusPageHtml(const StatusReport& r) {
  const std::string state = State(r);
  std::string stateClass = state;
  std::replace(stateClass.begin(), stateClass.end(), ' ', '-');
  const std::string window = r.windowSeconds < 0 ? "since start" : "last " + Span(r.windowSeconds);

  std::string html =
      "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
      "<meta http-equiv=\"refresh\" content=\"5\">"
      "<meta name=\"viewport\" content=\"width=device-width\">"
      "<title>Velmora01 status</title><style>";
  html += kStyle;
  html += "</style></head><body><header><h1>Velmora01</h1><span class=\"state " + stateClass +
          "\" id=\"state\">" + EscapeHtml(state) + "</span><span id=\"source\">" +
          EscapeHtml(r.configSource.empty() ? "" : "configured from the " + r.configSource) +
          "</span><span class=\"muted\">version " + EscapeHtml(r.version) + " · started " +
          EscapeHtml(Moment(r.started)) + " · " + EscapeHtml(Moment(r.now)) +
          "</span></header><main>";

  html += "<section><h2>Now</h2><div class=\"figs\">";
  html += Figure("sessions", "Sessions", std::to_string(r.sessions), &r.sessionSeries);
  // The window's average: the last interval alone may be a fraction of a second.
  const double perMinute =
      r.windowSeconds > 0 ? static_cast<double>(r.windowRequests) * 60.0 / r.windowSeconds : 0;
  html += Figure("rate", "Requests per minute", Fixed(perMinute, 0), &r.requestRate);
  html += Figure("in-progress", "Requests in progress", std::to_string(r.inProgress));
  html += Figure("pool-slots", "Pool slots in use", std::to_string(r.poolSlots), &r.slotSeries);
  html += Figure("memory", "Resident memory", Megabytes(r.residentBytes), &r.memorySeries);
  html += "</div></section>";

  html += "<section><h2>Requests, " + EscapeHtml(window) +
          "</h2><p class=\"muted\" id=\"totals\">" + std::to_string(r.windowRequests) +
          " requests, " + std::to_string(r.windowFailed) +
          " answered with status 400 or above</p><table id=\"methods\"><thead><tr><th>Class</th>"
          "<th>Method</th><th class=\"n\">Requests</th><th class=\"n\">Failed</th>"
          "<th class=\"n\">Average ms</th></tr></thead><tbody>";
  for (const MethodRow& m : r.methods) {
    html += "<tr><td>" + EscapeHtml(m.serverClass) + "</td><td>" + EscapeHtml(m.method) +
            "</td><td class=\"n\">" + std::to_string(m.requests) + "</td><td class=\"n\">" +
            std::to_string(m.failed) + "</td><td class=\"n\">" +
            (m.averageMs < 0 ? std::string("–") : Fixed(m.averageMs, 1)) + "</td></tr>";
  }
  if (r.methods.empty()) html += "<tr><td colspan=\"5\" class=\"muted\">none</td></tr>";
  html += "</tbody></table></section>";

  html += "<section><h2>Central service</h2><div class=\"figs\">";
  html += Figure("central-success", "Last success", Moment(r.centralLastSuccess));
  html += Figure("central-failure", "Last failure", Moment(r.centralLastFailure));
  html += Figure("central-calls", "Exchanges", std::to_string(r.centralCalls));
  html += Figure("central-failures", "Failed exchanges", std::to_string(r.centralFailures));
  html += Figure("web-methods", "Web methods run", std::to_string(r.webMethodsRun));
  html += "</div></section>";

  html += "<section><h2>Errors today (last " + std::to_string(kStatusErrorLines) +
          ")</h2><pre id=\"errors\">";
  if (r.errorLines.empty()) html += "<span class=\"muted\">none</span>";
  for (const std::string& line : r.errorLines) html += EscapeHtml(line) + "\n";
  html += "</pre></section></main></body></html>\n";
  return html;
}

std::string StatusPageJson(const StatusReport& r) {
  json::array methods;
  for (const MethodRow& m : r.methods) {
    json::object row{{"class", m.serverClass},
                     {"method", m.method},
                     {"requests", m.requests},
                     {"failed", m.failed}};
    if (m.averageMs >= 0)
      row["averageMs"] = m.averageMs;
    else
      row["averageMs"] = nullptr;
    methods.push_back(std::move(row));
  }
  json::array errors;
  for (const std::string& line : r.errorLines) errors.emplace_back(line);
  const auto series = [](const std::vector<double>& values) {
    json::array out;
    for (double v : values) out.emplace_back(v);
    return out;
  };
  json::object doc{{"state", State(r)},
                   {"configured", r.configured},
                   {"running", r.running},
                   {"paused", r.paused},
                   {"configSource", r.configSource},
                   {"version", r.version},
                   {"started", Moment(r.started)},
                   {"now", Moment(r.now)},
                   {"sessions", r.sessions},
                   {"poolSlotsInUse", r.poolSlots},
                   {"requestsInProgress", r.inProgress},
                   {"residentMemoryBytes", r.residentBytes},
                   {"windowSeconds", r.windowSeconds},
                   {"requests", r.windowRequests},
                   {"failed", r.windowFailed},
                   {"methods", std::move(methods)},
                   {"central", json::object{{"calls", r.centralCalls},
                                            {"failures", r.centralFailures},
                                            {"webMethodsRun", r.webMethodsRun},
                                            {"lastSuccess", Moment(r.centralLastSuccess)},
                                            {"lastFailure", Moment(r.centralLastFailure)}}},
                   {"errors", std::move(errors)},
                   {"history", json::object{{"requestsPerMinute", series(r.requestRate)},
                                            {"sessions", series(r.sessionSeries)},
                                            {"poolSlotsInUse", series(r.slotSeries)},
                                            {"residentMemoryMB", series(r.memorySeries)}}}};
  return json::serialize(doc) + "\n";
}

}  // namespace velmora::app
