#include "database/database_metrics.h"

namespace velmora::database {

using namespace velmora::util;

DatabaseMetrics& DatabaseCounters() {
  // Never destroyed: sessions closed while the process exits still count down.
  static auto* counters = new DatabaseMetrics;
  return *counters;
}

}  // namespace velmora::database
