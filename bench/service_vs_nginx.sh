#!/usr/bin/env bash
# Requests per second of an authenticated EchoString call answered by the service executable
# itself (`velmora01 run` on an installation of this benchmark's own, made with `velmora01 demo
# --prepare-only`), against nginx serving the same reply body as a static file, with the load
# generator on processors of its own: the servers run on SERVER_CPUS (0,1: the two-core machines
# the service is meant for), wrk on WRK_CPUS (2-5), so the slower server is not flattered by a
# load generator that competes with it for the same two processors. A second installation runs
# with request logging on (LogExtenso in its configuration copy: two detail lines per call in
# the day's log file). Every EchoString call opens a new session and authenticates anew (the
# default switches close the session after the call).
#
# The three servers are measured in turn, ROUNDS times over; each ratio is the median of the
# rounds' ratios.
#   bench/service_vs_nginx.sh   (DURATION=4 s per measurement, ROUNDS=5, BUILD=build,
#   SERVER_CPUS=0,1, WRK_CPUS=2-5; IO_THREADS and WORKERS set the installations' [HTTP] thread
#   counts, otherwise a new installation's; VERBOSE=1 prints every round on stderr)
# Needs at least 4 processors; on a smaller machine it says so and exits 0.
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD=${BUILD:-$ROOT/build}
DURATION=${DURATION:-4}
ROUNDS=${ROUNDS:-5}
SERVER_CPUS=${SERVER_CPUS:-0,1}
WRK_CPUS=${WRK_CPUS:-2-5}
CONNECTIONS=32
THREADS=4

if [ "$(nproc)" -lt 4 ]; then
  echo "service vs nginx with the load generator apart: needs 4 processors, this machine has $(nproc); skipped"
  exit 0
fi
bash "$ROOT/scripts/deps.sh" --bench
cmake --build "$BUILD" --target velmora01 >/dev/null
EXE=$BUILD/bin/velmora01

TMP=$(mktemp -d /tmp/velmora-bench.XXXXXX)
chmod 755 "$TMP"
PIDS=()
cleanup() {
  for pid in "${PIDS[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${PIDS[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$TMP"
}
trap cleanup EXIT

free_port() {
  local p
  for p in $(seq "$1" 18999); do
    if ! (exec 3<>"/dev/tcp/127.0.0.1/$p") 2>/dev/null; then echo "$p"; return 0; fi
  done
  return 1
}

# install DIR PORT LOGEXTENSO: a demo installation on PORT whose configuration copy has request
# logging on or off; sets USER_AUTH to the apps' account as "user:password".
install() {
  local dir=$1 port=$2 extenso=$3
  "$EXE" demo --dir "$dir" --port "$port" --prepare-only >"$dir.out" 2>&1
  python3 - "$dir/demo-config.json" "$extenso" >"$TMP/cfg.json" <<'PY'
import json, sys
cfg = json.load(open(sys.argv[1]))
cfg["serverconfig"][0]["SOptions"] = '[CONFIG]{"LogExtenso":"%s"}' % sys.argv[2]
json.dump(cfg, sys.stdout)
PY
  "$EXE" config import "$TMP/cfg.json" --home "$dir" >/dev/null
  if [ -n "${IO_THREADS:-}${WORKERS:-}" ]; then
    printf '\n[HTTP]\n%s%s' "${IO_THREADS:+IO_THREADS=$IO_THREADS
}" "${WORKERS:+WORKER_THREADS=$WORKERS
}" >>"$dir/Velmora01.ini"
  fi
  USER_AUTH=$(python3 -c 'import json,sys; r=[r for r in json.load(open(sys.argv[1]))["serverroles"] if r["rolename"]=="user"][0]; print(r["username"]+":"+r["password"])' "$dir/demo-config.json")
}

start() {  # start DIR URL AUTH
  taskset -c "$SERVER_CPUS" "$EXE" run --home "$1" >"$1.run.out" 2>&1 &
  PIDS+=($!)
  for _ in $(seq 1 100); do
    [ "$(curl -s -u "$3" "$2" 2>/dev/null)" = '{"result":["ONLINE"]}' ] && return 0
    sleep 0.1
  done
  echo "the service in $1 did not answer:" >&2; cat "$1.run.out" >&2; exit 1
}

PORT=$(free_port 18100)
install "$TMP/inst-plain" "$PORT" NAO
AUTH_PLAIN=$USER_AUTH
URL="http://127.0.0.1:$PORT/datasnap/rest/TFacadePadrao/EchoString/ONLINE/"
start "$TMP/inst-plain" "$URL" "$AUTH_PLAIN"
LOG_PORT=$(free_port $((PORT + 1)))
install "$TMP/inst-logged" "$LOG_PORT" SIM
AUTH_LOGGED=$USER_AUTH
LOG_URL="http://127.0.0.1:$LOG_PORT/datasnap/rest/TFacadePadrao/EchoString/ONLINE/"
start "$TMP/inst-logged" "$LOG_URL" "$AUTH_LOGGED"

mkdir -p "$TMP/www/logs"
printf '%s' '{"result":["ONLINE"]}' >"$TMP/www/echo.json"
NGINX_PORT=$(free_port $((LOG_PORT + 1)))
SERVER_PROCESSORS=$(taskset -c "$SERVER_CPUS" nproc)
cat >"$TMP/nginx.conf" <<CONF
worker_processes $SERVER_PROCESSORS;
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
taskset -c "$SERVER_CPUS" nginx -p "$TMP/www" -c "$TMP/nginx.conf" &
PIDS+=($!)
NGINX_URL="http://127.0.0.1:$NGINX_PORT/echo.json"
for _ in $(seq 1 100); do
  curl -s -o /dev/null "$NGINX_URL" && break
  sleep 0.1
done
if [ "$(curl -s "$NGINX_URL")" != '{"result":["ONLINE"]}' ]; then
  echo "nginx did not start:" >&2; cat "$TMP/nginx-error.log" >&2; exit 1
fi

run() {  # run NAME SECONDS URL [wrk options...]: appends "requests/s" to $TMP/NAME
  local name=$1 seconds=$2 url=$3; shift 3
  taskset -c "$WRK_CPUS" wrk -t"$THREADS" -c"$CONNECTIONS" -d"${seconds}s" "$@" "$url" >"$TMP/wrk.out"
  if grep -q "Non-2xx\|Socket errors" "$TMP/wrk.out"; then
    echo "errors during the run of $name:" >&2; cat "$TMP/wrk.out" >&2; exit 1
  fi
  awk '/^Requests\/sec:/ {print $2}' "$TMP/wrk.out" >>"$TMP/r-$name"
}
basic() { printf 'Authorization: Basic %s' "$(printf '%s' "$1" | base64 -w0)"; }
round() {
  run velmora "$1" "$URL" -H "$(basic "$AUTH_PLAIN")"
  run nginx "$1" "$NGINX_URL"
  run logged "$1" "$LOG_URL" -H "$(basic "$AUTH_LOGGED")"
}

round 2  # warm-up
rm -f "$TMP"/r-*
for _ in $(seq 1 "$ROUNDS"); do round "$DURATION"; done
[ -n "${VERBOSE:-}" ] && paste "$TMP/r-velmora" "$TMP/r-nginx" "$TMP/r-logged" >&2

median() { sort -g "$1" | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }
median_ratio() { paste -d' ' "$1" "$2" | awk '{print $1 / $2}' >"$TMP/ratios"; median "$TMP/ratios"; }

echo "velmora01 run vs nginx: servers on processors $SERVER_CPUS, wrk on $WRK_CPUS" \
  "($CONNECTIONS connections, $THREADS threads), $ROUNDS rounds of ${DURATION}s; medians"
printf '  velmora01 EchoString (new session, Basic):  %10.0f req/s\n' "$(median "$TMP/r-velmora")"
printf '  nginx static file (same body):              %10.0f req/s\n' "$(median "$TMP/r-nginx")"
printf '  velmora01 EchoString, request logging on:   %10.0f req/s\n' "$(median "$TMP/r-logged")"
awk -v r="$(median_ratio "$TMP/r-velmora" "$TMP/r-nginx")" \
  'BEGIN { printf "  ratio velmora01/nginx, logging off: %.2f (goal: at least 0.8)\n", r }'
awk -v r="$(median_ratio "$TMP/r-logged" "$TMP/r-nginx")" \
  'BEGIN { printf "  ratio velmora01/nginx, logging on:  %.2f (goal: at least 0.7)\n", r }'
