#pragma once
#include "http/http_settings.h"

namespace velmora::http {
class SessionManager;
}  // namespace velmora::http

namespace velmora::app {
// The installation's transport settings: section [HTTP] of "Velmora01.ini" in the application
// folder laid over `base`. Keys: IO_THREADS, WORKER_THREADS, WORKER_QUEUE_LIMIT, MAX_BODY_BYTES,
// MAX_HEADER_BYTES, MAX_CONNECTIONS, BODY_BUDGET_BYTES, BODY_GRACE_MS, BODY_MIN_RATE (see
// HttpSettings), READ_TIMEOUT_MS, WRITE_TIMEOUT_MS, IDLE_TIMEOUT_MS,
// STOP_TIMEOUT_MS, BIND_ADDRESS, MOUNT, CERTIFICATE_FILE, PRIVATE_KEY_FILE (relative file names
// are taken from the application folder), MONITOR_ADDRESS and MONITOR_PORT (the monitoring
// listener; off while MONITOR_PORT is empty). A missing or empty key keeps the value of `base`; an
// invalid one is logged and keeps it too. Never throws for a bad value.
http::HttpSettings LeConfiguracaoHttp(http::HttpSettings base);

// The session and login limits of the same section, set on the server's session table: MAX_SESSIONS
// (sessions kept open; past it the least recently used end), LOGIN_FAILURES_BEFORE_DELAY,
// LOGIN_DELAY_MS and LOGIN_DELAY_MAX_MS (refused logins of one account or address within a
// minute answered at once, the delay of the next one, doubling up to the maximum). Bad values
// are logged and the current ones kept, as above.
void LeConfiguracaoSessoes(http::SessionManager& sessions);

}  // namespace velmora::app
