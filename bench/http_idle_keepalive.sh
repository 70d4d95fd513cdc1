#!/usr/bin/env bash
# Holds 10,000 idle keep-alive connections open to the server (each after one answered
# request) while a second client keeps calling EchoString, and prints that client's latency
# without and with the idle crowd. Loopback only.
#   bench/http_idle_keepalive.sh      (IDLE=10000 SAMPLES=2000, BUILD=build; IO_THREADS and
#   WORKERS override the service's thread counts)
set -euo pipefail
source "$(dirname "$0")/bench_common.sh"
IDLE=${IDLE:-10000}
SAMPLES=${SAMPLES:-2000}

# Each side needs one descriptor per connection, and some to spare.
ulimit -n "$(ulimit -Hn)"
if [ "$(ulimit -n)" != unlimited ] && [ "$(ulimit -n)" -lt $((IDLE + 100)) ]; then
  echo "the descriptor limit ($(ulimit -n)) is too low for $IDLE connections" >&2; exit 1
fi

prepare
start_server ${IO_THREADS:+--io-threads "$IO_THREADS"} ${WORKERS:+--workers "$WORKERS"} \
  --max-connections $((IDLE + 100)) --idle-timeout-ms 600000
"$BUILD/bin/bench_idle_connections" "$SERVER_PORT" "$IDLE" "$SAMPLES"
echo "server resident memory: $(awk '/VmRSS/ {print $2, $3}' "/proc/${PIDS[0]}/status")"
