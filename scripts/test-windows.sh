#!/usr/bin/env bash
# Runs the Windows test programs of a cross-built tree ($1, default build-windows) under Wine,
# in a Wine prefix of the build's own (made on first use, about half a minute), through ctest,
# lists the cases that skipped themselves, then runs the service scripts of
# tools/windows_service_check (the MSI package included: after make msi).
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

# The cases that skipped themselves (GTEST_SKIP) and why, from ctest's record of the whole run:
# gtest prints "file:line: Skipped" and the reason on the next line.
log="$build/Testing/Temporary/LastTest.log"
if [ -f "$log" ]; then
  skipped=$(tr -d '\r' <"$log" | awk '/: Skipped$/ { where = $1; sub(/:$/, "", where); getline why; print "  " where "  " why }' | sed 's#\.\./##' | sort -u)
  echo "test-windows: cases skipped (GTEST_SKIP), by place in the tests and reason:" \
    "$(printf '%s' "$skipped" | grep -c . || true) places"
  [ -z "$skipped" ] || echo "$skipped"
fi

# The service scripts, each on a Wine prefix of its own made fresh for the run: the stand-in
# service through Wine's service manager, the real executable installed with `install`, and the
# MSI package.
for script in check_wine.sh real_service.sh msi_install.sh; do
  echo "test-windows: tools/windows_service_check/$script"
  case $script in
    check_wine.sh) args=("$build/wineprefix-scm") && rm -rf "$build/wineprefix-scm" ;;
    real_service.sh) args=("$build") && rm -rf "$build/wineprefix-service" ;;
    *) args=("$build") ;;
  esac
  if ! bash "$root/tools/windows_service_check/$script" "${args[@]}"; then
    echo "test-windows: $script FAILED"
    status=1
  fi
done
exit $status
