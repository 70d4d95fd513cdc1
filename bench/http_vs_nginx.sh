#!/usr/bin/env bash
# Requests per second of an authenticated EchoString call through TServerPadrao's whole pipeline
# (Basic authentication against the account list, request hook, TFacadePadrao.EchoString, result
# envelope, after-response hook closing the session as the default switches do) against nginx
# serving the same reply body as a static file: the HTTP floor of this machine. Both on loopback,
# measured with wrk in the same run, 32 connections. A second velmora line runs the same call with
# request logging on (--log-extenso 1: ServerInfo.LogExtenso, two detail lines per call in the
# day's log file).
#   bench/http_vs_nginx.sh   (DURATION=10 s per measurement, BUILD=build; IO_THREADS and WORKERS
#   override the service's thread counts, which a new installation runs with: 2 and 16)
set -euo pipefail
source "$(dirname "$0")/bench_common.sh"
DURATION=${DURATION:-10}
CONNECTIONS=32
THREADS=2
AUTH="Basic YmVuY2g6YmVuY2g="  # bench:bench

prepare
start_server ${IO_THREADS:+--io-threads "$IO_THREADS"} ${WORKERS:+--workers "$WORKERS"}
URL="http://127.0.0.1:$SERVER_PORT/datasnap/rest/TFacadePadrao/EchoString/ONLINE/"

# TFacadePadrao calls end their session after answering, so every call authenticates anew.
curl -s -D "$TMP/headers" -o "$TMP/body" -H "Authorization: $AUTH" "$URL"
if [ "$(cat "$TMP/body")" != '{"result":["ONLINE"]}' ]; then
  echo "unexpected answer from the server:" >&2; cat "$TMP/headers" "$TMP/body" >&2; exit 1
fi

mkdir -p "$TMP/www/logs"
cp "$TMP/body" "$TMP/www/echo.json"
NGINX_PORT=$(free_port)
cat >"$TMP/nginx.conf" <<CONF
worker_processes auto;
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
nginx -p "$TMP/www" -c "$TMP/nginx.conf" &
PIDS+=($!)
for _ in $(seq 1 100); do
  curl -s -o /dev/null "http://127.0.0.1:$NGINX_PORT/echo.json" && break
  sleep 0.1
done
if [ "$(curl -s "http://127.0.0.1:$NGINX_PORT/echo.json")" != '{"result":["ONLINE"]}' ]; then
  echo "nginx did not start:" >&2; cat "$TMP/nginx-error.log" >&2; exit 1
fi

rate() {  # rate URL [wrk header options...]
  local url=$1; shift
  wrk -t"$THREADS" -c"$CONNECTIONS" -d2s "$@" "$url" >/dev/null  # warm-up
  wrk -t"$THREADS" -c"$CONNECTIONS" -d"${DURATION}s" --latency "$@" "$url" >"$TMP/wrk.out"
  if grep -q "Non-2xx" "$TMP/wrk.out"; then echo "errors during the run:" >&2; cat "$TMP/wrk.out" >&2; exit 1; fi
  awk '/^Requests\/sec:/ {print $2}' "$TMP/wrk.out"
  awk '/ 99%/ {print $2}' "$TMP/wrk.out" >"$TMP/p99"
}

VELMORA=$(rate "$URL" -H "Authorization: $AUTH")
VELMORA_P99=$(cat "$TMP/p99")
NGINX=$(rate "http://127.0.0.1:$NGINX_PORT/echo.json")
NGINX_P99=$(cat "$TMP/p99")

# The same server with request logging on, started only now so that the first one measured alone.
mv "$TMP/server.out" "$TMP/server-nolog.out"
start_server ${IO_THREADS:+--io-threads "$IO_THREADS"} ${WORKERS:+--workers "$WORKERS"} --log-extenso 1
LOG_URL="http://127.0.0.1:$SERVER_PORT/datasnap/rest/TFacadePadrao/EchoString/ONLINE/"
if [ "$(curl -s -H "Authorization: $AUTH" "$LOG_URL")" != '{"result":["ONLINE"]}' ]; then
  echo "unexpected answer from the server with logging on" >&2; exit 1
fi
LOGGED=$(rate "$LOG_URL" -H "Authorization: $AUTH")
LOGGED_P99=$(cat "$TMP/p99")

echo "wrk, $CONNECTIONS connections, $THREADS threads, ${DURATION}s, $(nproc) cores"
printf 'velmora EchoString (authenticated, full):    %10.0f req/s   p99 %s\n' "$VELMORA" "$VELMORA_P99"
printf 'nginx static file (same body):              %10.0f req/s   p99 %s\n' "$NGINX" "$NGINX_P99"
awk -v a="$VELMORA" -v b="$NGINX" 'BEGIN { printf "ratio velmora/nginx: %.2f (goal: at least 0.8)\n", a / b }'
printf 'velmora EchoString, request logging on:     %10.0f req/s   p99 %s\n' "$LOGGED" "$LOGGED_P99"
awk -v a="$LOGGED" -v b="$NGINX" -v c="$VELMORA" \
  'BEGIN { printf "ratio velmora with logging/nginx: %.2f (goal: at least 0.6; with logging/without: %.2f)\n", a / b, a / c }'
