#pragma once
#include "http/http_settings.h"

// The installation's transport settings: section [HTTP] of "Velmora01.ini" in the application
// folder laid over `base`. Keys: IO_THREADS, WORKER_THREADS, WORKER_QUEUE_LIMIT, MAX_BODY_BYTES,
// MAX_HEADER_BYTES, MAX_CONNECTIONS, BODY_BUDGET_BYTES, BODY_GRACE_MS, BODY_MIN_RATE (see
// HttpSettings), READ_TIMEOUT_MS, WRITE_TIMEOUT_MS, IDLE_TIMEOUT_MS,
// STOP_TIMEOUT_MS, BIND_ADDRESS, MOUNT, CERTIFICATE_FILE, PRIVATE_KEY_FILE (relative file names
// are taken from the application folder), MONITOR_ADDRESS and MONITOR_PORT (the monitoring
// listener; off while MONITOR_PORT is empty). A missing or empty key keeps the value of `base`; an
// invalid one is logged and keeps it too. Never throws for a bad value.
HttpSettings LeConfiguracaoHttp(HttpSettings base);
