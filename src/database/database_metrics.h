#pragma once
// The database layer's process-wide instruments (see util/metrics.h): physical sessions, which
// the backends count as they log in and out, and the idle cache's reuses. The pool's slots are
// read from the connection module itself (TConexaoPadrao::SlotsEmUso).
#include "util/metrics.h"

namespace velmora::database {
struct DatabaseMetrics {
  util::MetricGauge sessionsOpen;      // physical sessions open now: in use or idle in the cache
  util::MetricCounter sessionsOpened;  // logins (physical sessions opened)
  util::MetricCounter sessionsReused;  // idle sessions taken again instead of a login
};

DatabaseMetrics& DatabaseCounters();

}  // namespace velmora::database
