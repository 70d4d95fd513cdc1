#include "database/database_metrics.h"

DatabaseMetrics& DatabaseCounters() {
  // Never destroyed: sessions closed while the process exits still count down.
  static auto* counters = new DatabaseMetrics;
  return *counters;
}
