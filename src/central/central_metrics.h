#pragma once
// The central-service client's process-wide instruments (see util/metrics.h).
#include <atomic>

#include "util/datetime.h"
#include "util/metrics.h"

namespace velmora::central {
struct CentralMetrics {
  // Exchanges the engine made with the central service (each retry is one more); a caller that
  // found the engine busy made none.
  util::MetricCounter calls;
  // Of those: the exchange failed (transport, time-out) or was answered with a status of 400 or
  // above.
  util::MetricCounter failures;
  // Log lines and error reports the web-log sender refused (see its drop rule).
  util::MetricCounter webLogDropped;
  // Records of the central service's web-method queue executed here (LIVE and answers posted
  // again not counted).
  util::MetricCounter webMethodsRun;
  // When the last exchange succeeded and the last one failed (the service's clock); 0: never.
  std::atomic<util::TDateTime> lastSuccess{0};
  std::atomic<util::TDateTime> lastFailure{0};
};

CentralMetrics& CentralCounters();

}  // namespace velmora::central
