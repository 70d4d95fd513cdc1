#pragma once
// The transport's instruments: requests answered (by server class, method and status), how long
// they took, and how many are in progress or waiting for a worker. Owned by the HttpServer, so
// they live across restarts and pauses; updated by the connections without any lock of theirs
// (see util/metrics.h).
#include <string>
#include <string_view>

#include "util/metrics.h"

namespace velmora::http {
// The class and method label of requests that reached no server method (bad address, refused
// login, unknown method, limits): client-chosen names would make the label set unbounded.
inline constexpr std::string_view kNoMethodLabel = "(none)";

class HttpMetrics {
 public:
  HttpMetrics();

  // One answered request. `timed`: its duration (from the whole request read to the answer
  // ready) is observed too; answers the transport gives before a request is complete are only
  // counted.
  void Answered(std::string_view serverClass, std::string_view method, unsigned status, bool timed,
                double seconds);

  util::LabeledCounter requests;   // labels: class, method, status
  util::MetricHistogram duration;  // seconds
  // The timed requests that reached a method, by class and method (the status page's latency
  // per method).
  util::LabeledDurations methodDurations;
  util::MetricGauge inProgress;  // read whole, not yet answered (queued ones included)
  util::MetricGauge queued;      // handed to the worker pool, not yet started
  util::MetricGauge bodyBytes;   // held by request bodies in flight (the body budget's use)
  util::MetricCounter received;  // bytes read from clients, added as each connection closes
};

}  // namespace velmora::http
