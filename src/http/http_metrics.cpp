#include "http/http_metrics.h"

namespace velmora::http {

using namespace velmora::util;

HttpMetrics::HttpMetrics()
    // From a cached lookup (a few ms) to a long posting or export (tens of seconds).
    : duration({0.005, 0.01, 0.025, 0.05, 0.1, 0.25, 0.5, 1, 2.5, 5, 10, 30, 60}) {}

void HttpMetrics::Answered(std::string_view serverClass, std::string_view method, unsigned status,
                           bool timed, double seconds) {
  requests.Add({std::string(serverClass.empty() ? kNoMethodLabel : serverClass),
                std::string(method.empty() ? kNoMethodLabel : method), std::to_string(status)});
  if (!timed) return;
  duration.Observe(seconds);
  if (!serverClass.empty() && !method.empty())
    methodDurations.Observe({std::string(serverClass), std::string(method)}, seconds);
}

}  // namespace velmora::http
