#!/usr/bin/env bash
# Requests per second of an authenticated EchoString call through TServerPadrao's whole pipeline
# (Basic authentication against the account list, request hook, TFacadePadrao.EchoString, result
# envelope, after-response hook closing the session as the default switches do) against nginx
# serving the same reply body as a static file: the HTTP floor of this machine. Both on loopback,
# measured with wrk, 32 connections. A second velmora server runs the same call with request
# logging on (--log-extenso 1: LogExtenso, two detail lines per call in the day's log
# file).
#
# The three servers are measured in turn, ROUNDS times over, and each ratio is the median of the
# ratios of the rounds: a drift of the machine's speed (other tenants, frequency) between two
# measurements then moves a single round, not the figure.
#
# The figures are for a machine of CPUS processors: on a larger one every process (servers and
# wrk) runs on the first two, as on the two-core machines the service is meant for, and nginx
# gets one worker per processor it may use. CPUS=all uses every processor (nginx then runs one
# worker per processor while the service keeps its own thread counts, so the ratio says little).
#   bench/http_vs_nginx.sh   (DURATION=4 s per measurement, ROUNDS=5, BUILD=build, CPUS=0,1 on
#   machines of more than two processors; IO_THREADS and WORKERS override the service's thread
#   counts, which a new installation runs with: 2 and 16; VERBOSE=1 prints every round's
#   requests per second and p99 in ms, velmora, nginx and velmora with logging, on stderr)
set -euo pipefail
source "$(dirname "$0")/bench_common.sh"
DURATION=${DURATION:-4}
ROUNDS=${ROUNDS:-5}
CONNECTIONS=32
THREADS=2
AUTH="Basic YmVuY2g6YmVuY2g="  # bench:bench

if [ -z "${CPUS:-}" ] && [ "$(nproc)" -gt 2 ]; then CPUS=0,1; fi
if [ -n "${CPUS:-}" ] && [ "$CPUS" != all ]; then PIN="taskset -c $CPUS"; fi
PROCESSORS=$($PIN nproc)

prepare
SERVER_ARGS=(${IO_THREADS:+--io-threads "$IO_THREADS"} ${WORKERS:+--workers "$WORKERS"})
SERVER_OUT=$TMP/server.out start_server "${SERVER_ARGS[@]}"
URL="http://127.0.0.1:$SERVER_PORT/datasnap/rest/TFacadePadrao/EchoString/ONLINE/"
SERVER_OUT=$TMP/server-log.out start_server "${SERVER_ARGS[@]}" --log-extenso 1
LOG_URL="http://127.0.0.1:$SERVER_PORT/datasnap/rest/TFacadePadrao/EchoString/ONLINE/"

# TFacadePadrao calls end their session after answering, so every call authenticates anew.
for url in "$URL" "$LOG_URL"; do
  curl -s -D "$TMP/headers" -o "$TMP/body" -H "Authorization: $AUTH" "$url"
  if [ "$(cat "$TMP/body")" != '{"result":["ONLINE"]}' ]; then
    echo "unexpected answer from the server at $url:" >&2; cat "$TMP/headers" "$TMP/body" >&2; exit 1
  fi
done

mkdir -p "$TMP/www/logs"
cp "$TMP/body" "$TMP/www/echo.json"
NGINX_PORT=$(free_port)
cat >"$TMP/nginx.conf" <<CONF
worker_processes $PROCESSORS;
daemon off;
pid $TMP/nginx.pid;
error_log $TMP/nginx-error.log;
events { worker_connections 4096; }
http {
  access_log off;
  keepalive_requests 100000000;
  default_type application/json;
  client_body_temp_path $TMP/www/logs;
  server {
    listen 127.0.0.1:$NGINX_PORT;
    root $TMP/www;
    location / { add_header access-control-allow-origin * always; }
  }
}
CONF
$PIN nginx -p "$TMP/www" -c "$TMP/nginx.conf" &
PIDS+=($!)
NGINX_URL="http://127.0.0.1:$NGINX_PORT/echo.json"
for _ in $(seq 1 100); do
  curl -s -o /dev/null "$NGINX_URL" && break
  sleep 0.1
done
if [ "$(curl -s "$NGINX_URL")" != '{"result":["ONLINE"]}' ]; then
  echo "nginx did not start:" >&2; cat "$TMP/nginx-error.log" >&2; exit 1
fi

# run NAME SECONDS URL [wrk header options...]: one measurement, appended to $TMP/NAME as
# "requests/s p99-in-ms".
run() {
  local name=$1 seconds=$2 url=$3; shift 3
  $PIN wrk -t"$THREADS" -c"$CONNECTIONS" -d"${seconds}s" --latency "$@" "$url" >"$TMP/wrk.out"
  if grep -q "Non-2xx\|Socket errors" "$TMP/wrk.out"; then
    echo "errors during the run of $name:" >&2; cat "$TMP/wrk.out" >&2; exit 1
  fi
  awk '/^Requests\/sec:/ {rate = $2}
       / 99%/ {v = $2; f = 1; if (v ~ /us$/) f = 0.001; else if (v ~ /ms$/) f = 1; else if (v ~ /s$/) f = 1000;
               sub(/[a-z]+$/, "", v); p99 = v * f}
       END {print rate, p99}' "$TMP/wrk.out" >>"$TMP/$name"
}

round() {  # round SECONDS
  run velmora "$1" "$URL" -H "Authorization: $AUTH"
  run nginx "$1" "$NGINX_URL"
  run logged "$1" "$LOG_URL" -H "Authorization: $AUTH"
}

round 2  # warm-up
rm -f "$TMP/velmora" "$TMP/nginx" "$TMP/logged"
for _ in $(seq 1 "$ROUNDS"); do round "$DURATION"; done

[ -n "${VERBOSE:-}" ] && paste "$TMP/velmora" "$TMP/nginx" "$TMP/logged" >&2
# median FILE COLUMN  /  median_ratio FILE_A FILE_B: over the rounds.
median() { awk -v c="$2" '{print $c}' "$1" | sort -g | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }
median_ratio() { paste -d' ' "$1" "$2" | awk '{print $1 / $3}' >"$TMP/ratios"; median "$TMP/ratios" 1; }

echo "wrk, $CONNECTIONS connections, $THREADS threads, $ROUNDS rounds of ${DURATION}s each," \
  "$PROCESSORS of $(nproc --all) processors${PIN:+ (CPUS=$CPUS)}; medians over the rounds"
printf 'velmora EchoString (authenticated, full):    %10.0f req/s   p99 %.2f ms\n' "$(median "$TMP/velmora" 1)" "$(median "$TMP/velmora" 2)"
printf 'nginx static file (same body):              %10.0f req/s   p99 %.2f ms\n' "$(median "$TMP/nginx" 1)" "$(median "$TMP/nginx" 2)"
awk -v r="$(median_ratio "$TMP/velmora" "$TMP/nginx")" 'BEGIN { printf "ratio velmora/nginx: %.2f (goal: at least 0.8)\n", r }'
printf 'velmora EchoString, request logging on:     %10.0f req/s   p99 %.2f ms\n' "$(median "$TMP/logged" 1)" "$(median "$TMP/logged" 2)"
awk -v r="$(median_ratio "$TMP/logged" "$TMP/nginx")" -v s="$(median_ratio "$TMP/logged" "$TMP/velmora")" \
  'BEGIN { printf "ratio velmora with logging/nginx: %.2f (goal: at least 0.6; with logging/without: %.2f)\n", r, s }'
