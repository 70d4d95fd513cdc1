#include "central/central_metrics.h"

CentralMetrics& CentralCounters() {
  // Never destroyed: lines dropped while the process exits still count.
  static auto* counters = new CentralMetrics;
  return *counters;
}
