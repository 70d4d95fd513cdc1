#pragma once
// The logging layer's process-wide instruments (see util/metrics.h).
#include "util/metrics.h"

namespace velmora::logging {
struct LogMetrics {
  util::MetricCounter linesWritten;  // lines GravaLog put into the service's daily log
  util::MetricCounter lineFailures;  // lines GravaLog meant to write and could not (file trouble)
};

LogMetrics& LogCounters();

}  // namespace velmora::logging
