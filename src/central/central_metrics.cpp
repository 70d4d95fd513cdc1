#include "central/central_metrics.h"

namespace velmora::central {

using namespace velmora::util;

CentralMetrics& CentralCounters() {
  // Never destroyed: lines dropped while the process exits still count.
  static auto* counters = new CentralMetrics;
  return *counters;
}

}  // namespace velmora::central
