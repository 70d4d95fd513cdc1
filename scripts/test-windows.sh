#!/usr/bin/env bash
# Runs the Windows test programs of a cross-built tree ($1, default build-windows) under Wine,
# in a Wine prefix of the build's own (made on first use, about half a minute), through ctest.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build-windows}" && pwd)
export WINEPREFIX="$build/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  echo "test-windows: making the Wine prefix $WINEPREFIX"
  "$wine" wineboot -i >/dev/null 2>&1 || true
fi
# Wine's server and its background programs (services.exe, explorer.exe...) start with the
# first program and keep the descriptors it had: started here, apart from ctest's output pipes,
# so that ctest sees each test program end when it ends.
wineserver -p >/dev/null 2>&1 </dev/null || true
"$wine" wineboot >/dev/null 2>&1 </dev/null || true
status=0
(cd "$build" && ctest --output-on-failure -j "${JOBS:-$(nproc)}") || status=$?
# The prefix's server outlives the programs; stopped so nothing is left running.
wineserver -k 2>/dev/null || true
exit $status
