#!/usr/bin/env bash
# Builds the stand-in service (windows_service_harness.cpp with the real SCM unit and the real
# Windows control sources) and drives it through Wine's service manager: install, start, pause,
# continue, a stop while paused, a failed start, uninstall of a running service, and Ctrl+C on
# a console run. Wine's sc has no pause or continue: the stand-in's `control` sends them.
# Prints each step's state and the stand-in's log, and exits 1 at the first unexpected one.
#
#   tools/windows_service_check/check_wine.sh [WINEPREFIX]     (default /tmp/velmora-scm-wine)
#
# Leaves the prefix behind for inspection; the service is removed at the end.
set -euo pipefail

repo=$(cd "$(dirname "$0")/../.." && pwd)
export WINEPREFIX=${1:-/tmp/velmora-scm-wine}
export WINEDEBUG=-all
wine=/usr/lib/wine/wine64
cxx=x86_64-w64-mingw32-g++-posix

if [ ! -f "$WINEPREFIX/system.reg" ]; then
  "$wine" wineboot -i >/dev/null 2>&1
  # The prefix's first start goes on in the background: waited for, or the service manager it
  # starts races the one the first step starts ("Could not get handle to service").
  wineserver -w
fi
# Wine's server and its background programs start with the first program and keep the
# descriptors it had: started here, apart from the steps' output pipes.
wineserver -p >/dev/null 2>&1 </dev/null || true
"$wine" wineboot >/dev/null 2>&1 </dev/null || true
pasta="$WINEPREFIX/drive_c/velmora scm check"  # a space: the image path's quoting
mkdir -p "$pasta"
nice -n 10 "$cxx" -std=c++20 -O1 -static -D_WIN32_WINNT=0x0A00 -DWIN32_LEAN_AND_MEAN -DNOMINMAX \
  -I"$repo/src" "$repo/tools/windows_service_check/windows_service_harness.cpp" \
  "$repo/src/service/scm_windows.cpp" "$repo/src/service/service_runner_windows.cpp" \
  "$repo/src/util/windows_text_windows.cpp" \
  -o "$pasta/harness.exe" -ladvapi32 -lshell32

exe='C:\velmora scm check\harness.exe'
log='C:\velmora scm check\check.log'
unixlog="$pasta/check.log"

w() { timeout 120 "$wine" "$@" | tr -d '\r'; }
estado() { w sc query VMR01 | sed -n 's/^ *STATE *: *[0-9]* *\([A-Z_]*\).*/\1/p'; }
codigos() { w sc query VMR01 | sed -n 's/^ *\(WIN32_EXIT_CODE\|SERVICE_EXIT_CODE\) *: *\([0-9]*\).*/\1=\2/p' | tr '\n' ' '; }
falha() { echo "FALHOU: $*"; echo "--- log"; cat "$unixlog" 2>/dev/null || true; exit 1; }
# The service manager reports a step done before the next query may see it: wait (bounded)
# for the state.
espera_estado() {
  for _ in $(seq 1 100); do [ "$(estado)" = "$1" ] && return 0; sleep 0.2; done
  falha "estado $(estado), esperado $1"
}
passos() { sed 's/ thread=.*//' "$unixlog" | tr '\n' '|'; }

echo "== the real control source (ExecutaServicoWindows) under the service manager"
rm -f "$unixlog"
w "$pasta/harness.exe" uninstall >/dev/null 2>&1 || true
w "$exe" install --runner --log "$log"
w sc start VMR01 >/dev/null; espera_estado RUNNING; echo "start    -> RUNNING"
w "$exe" control pause >/dev/null; espera_estado PAUSED; echo "pause    -> PAUSED"
w "$exe" control continue >/dev/null; espera_estado RUNNING; echo "continue -> RUNNING"
w "$exe" control pause >/dev/null; espera_estado PAUSED; echo "pause    -> PAUSED"
w sc stop VMR01 >/dev/null; espera_estado STOPPED; echo "stop     -> STOPPED $(codigos) (from PAUSED)"
[ "$(codigos)" = "WIN32_EXIT_CODE=0 SERVICE_EXIT_CODE=0 " ] || falha "códigos $(codigos)"
esperado='processo iniciado|Inicia|Pausa|Continua|Pausa|Para|módulos encerrados|retornou: 0|'
for _ in $(seq 1 50); do [ "$(passos)" = "$esperado" ] && break; sleep 0.2; done
[ "$(passos)" = "$esperado" ] || falha "passos $(passos)"
cat "$unixlog"

echo "== a slow start: START_PENDING, the checkpoint advancing, until Inicia returns"
rm -f "$unixlog" "$pasta/go"
w "$exe" install --runner --hold-start 'C:\velmora scm check\go' --log "$log" >/dev/null
w sc start VMR01 >/dev/null
espera_estado START_PENDING
marco() { w sc query VMR01 | sed -n 's/^ *CHECKPOINT *: *\(0x[0-9a-f]*\).*/\1/p'; }
primeiro=$(marco)
for _ in $(seq 1 100); do [ "$(marco)" != "$primeiro" ] && break; sleep 0.2; done
[ "$(marco)" != "$primeiro" ] || falha "o checkpoint não avançou ($primeiro)"
echo "start    -> START_PENDING, checkpoint $primeiro then $(marco), wait hint $(w sc query VMR01 | sed -n 's/^ *WAIT_HINT *: *\(0x[0-9a-f]*\).*/\1/p')"
touch "$pasta/go"
espera_estado RUNNING; echo "released -> RUNNING"
w sc stop VMR01 >/dev/null; espera_estado STOPPED; echo "stop     -> STOPPED"

echo "== a failed start"
rm -f "$unixlog"
w "$exe" install --runner --fail-start --log "$log" >/dev/null
w sc start VMR01 >/dev/null; espera_estado STOPPED; echo "start    -> STOPPED $(codigos)"
[ "$(codigos)" = "WIN32_EXIT_CODE=1066 SERVICE_EXIT_CODE=1 " ] || falha "códigos $(codigos)"
cat "$unixlog"

echo "== uninstall stops a running service"
rm -f "$unixlog"
w "$exe" install --runner --log "$log" >/dev/null
w sc start VMR01 >/dev/null; espera_estado RUNNING
w "$exe" uninstall
[ -z "$(estado)" ] || falha "o serviço ainda existe ($(estado))"
grep -q '^Para ' "$unixlog" || falha "não parou antes de ser removido"
echo "removed after: $(passos)"

echo "== Ctrl+C on a console run (ExecutaServico)"
rm -f "$unixlog"
# Wine turns the terminal's ^C into CTRL_C_EVENT: the run needs a terminal (script's pty).
( for _ in $(seq 1 300); do grep -q aoIniciar "$unixlog" 2>/dev/null && break; sleep 0.1; done
  printf '\003'; sleep 5 ) |
  timeout 120 script -qec "$wine '$exe' runner-console --log '$log'" /dev/null >/dev/null || true
esperado='processo iniciado|Inicia|aoIniciar|Para|módulos encerrados|retornou: 0|'
[ "$(passos)" = "$esperado" ] || falha "passos $(passos)"
cat "$unixlog"
wineserver -k 2>/dev/null || true
echo "OK"
