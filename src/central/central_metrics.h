#pragma once
// The central-service client's process-wide instruments (see util/metrics.h).
#include "util/metrics.h"

struct CentralMetrics {
  // Exchanges the engine made with the central service (each retry is one more); a caller that
  // found the engine busy made none.
  MetricCounter calls;
  // Of those: the exchange failed (transport, time-out) or was answered with a status of 400 or
  // above.
  MetricCounter failures;
  // Log lines and error reports the web-log sender refused (see its drop rule).
  MetricCounter webLogDropped;
};

CentralMetrics& CentralCounters();
