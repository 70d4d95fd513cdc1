# Shared by the HTTP load scripts: build folder, server start and clean-up.
# BUILD selects the build folder (default: build); an optimised build gives meaningful figures.
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD=${BUILD:-$ROOT/build}
TMP=$(mktemp -d /tmp/velmora-bench.XXXXXX)
chmod 755 "$TMP"
PIDS=()
PIN=${PIN:-}

cleanup() {
  for pid in "${PIDS[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${PIDS[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$TMP"
}
trap cleanup EXIT

prepare() {
  bash "$ROOT/scripts/deps.sh" --bench
  if [ ! -f "$BUILD/build.ninja" ]; then
    cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
  fi
  cmake --build "$BUILD" --target bench_http_server bench_idle_connections >/dev/null
  local type
  type=$(grep -m1 '^CMAKE_BUILD_TYPE:' "$BUILD/CMakeCache.txt" | cut -d= -f2)
  if [ "$type" = "Debug" ]; then echo "warning: $BUILD is a Debug build; figures will be low" >&2; fi
}

# start_server ARGS...: starts bench_http_server (under $PIN, a command prefix such as
# "taskset -c 0,1", when set) and sets SERVER_PORT; its output goes to $TMP/server.out, or to
# $SERVER_OUT when set.
start_server() {
  local out=${SERVER_OUT:-$TMP/server.out}
  $PIN "$BUILD/bin/bench_http_server" --serve "$@" >"$out" 2>&1 &
  PIDS+=($!)
  for _ in $(seq 1 100); do
    SERVER_PORT=$(sed -n 's/^PORT \([0-9]*\)$/\1/p' "$out")
    [ -n "$SERVER_PORT" ] && return 0
    sleep 0.1
  done
  echo "the benchmark server did not start:" >&2
  cat "$out" >&2
  exit 1
}

# free_port: a loopback port nothing listens on.
free_port() {
  local p
  for p in $(seq 18080 18999); do
    if ! (exec 3<>"/dev/tcp/127.0.0.1/$p") 2>/dev/null; then echo "$p"; return 0; fi
  done
  return 1
}
