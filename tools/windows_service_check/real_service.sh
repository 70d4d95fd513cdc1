#!/usr/bin/env bash
# The real velmora01.exe as the Windows service VMR01 under Wine's service manager: prepares a
# demo installation in C:\Velmora01\app of a Wine prefix of its own, names its databases in Wine's
# registry (HKLM\SOFTWARE\QN\Velmora01; the demo's registry.ini is removed), registers the
# service with `install`, starts it with `net start`, calls EchoString over HTTP, stops it with
# `net stop` and removes it with `uninstall`. Prints each step; exits 1 at the first failure.
#
#   tools/windows_service_check/real_service.sh [BUILD]    (default build-windows; after make windows)
set -euo pipefail

repo=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$repo/build-windows}" && pwd)
export WINEPREFIX="$build/wineprefix-service" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
wine=/usr/lib/wine/wine64
port=${PORT:-18091}

if [ ! -f "$WINEPREFIX/system.reg" ]; then
  "$wine" wineboot -i >/dev/null 2>&1
  # The prefix's first start goes on in the background (services, the registry): waited for,
  # or two service managers race and `install` gets "Could not get handle to service".
  wineserver -w
fi
# Wine's server and its background programs start with the first program and keep the
# descriptors it had: started here, apart from the steps' output pipes.
wineserver -p >/dev/null 2>&1 </dev/null || true
"$wine" wineboot >/dev/null 2>&1 </dev/null || true
# Wine ends the programs the service manager started (services included) a few seconds after
# the last ordinary program of the prefix has ended: a console waiting for input keeps one
# running while the service does.
sleep 3600 | "$wine" cmd >/dev/null 2>&1 &
keeper=$!
trap 'kill $keeper 2>/dev/null || true' EXIT
root="$WINEPREFIX/drive_c/Velmora01"
rm -rf "$root" && mkdir -p "$root"
cp "$build/bin/velmora01.exe" "$root/"
exe='C:\Velmora01\velmora01.exe'
step() { echo "== $*"; }

step "demo installation (prepared only)"
"$wine" "$exe" demo --dir 'C:\Velmora01\app' --port "$port" --prepare-only | tee "$root/demo.txt"
password=$(grep -o 'app:[A-Za-z0-9]*' "$root/demo.txt" | head -1 | cut -d: -f2)
rm "$root/app/registry.ini"

step "the databases named in Wine's registry"
"$wine" reg add 'HKLM\SOFTWARE\QN\Velmora01' /v instancia /t REG_SZ /d 'sqlite:C:/Velmora01/app/dados/' /f
"$wine" reg add 'HKLM\SOFTWARE\QN\Velmora01' /v banco /t REG_SZ /d BancoPalvoMatriz /f

step "install"
"$wine" "$exe" install --home 'C:\Velmora01\app'
step "net start VMR01"
# Wine's service manager also starts an automatic service by itself whenever it starts: then
# net start reports it running already.
"$wine" net start VMR01 || true
ok=""
for _ in $(seq 60); do
  if answer=$(curl -s -m 5 -u "app:$password" \
                "http://127.0.0.1:$port/datasnap/rest/TFacadePadrao/EchoString/Ola"); then
    ok=1 && break
  fi
  sleep 1
done
[ -n "$ok" ] || { echo "no answer on port $port"; "$wine" sc query VMR01; exit 1; }
echo "EchoString: $answer"
[ "$answer" = '{"result":["Ola"]}' ] || exit 1
step "sc query VMR01"
"$wine" sc query VMR01
step "net stop VMR01"
"$wine" net stop VMR01
"$wine" sc query VMR01
step "uninstall"
"$wine" "$exe" uninstall
step "the service's log"
cat "$root"/app/velmora01/Logs/*/*.log
"$wine" reg delete 'HKLM\SOFTWARE\QN\Velmora01' /f >/dev/null
wineserver -k 2>/dev/null || true
