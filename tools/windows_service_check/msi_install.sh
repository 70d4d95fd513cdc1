#!/usr/bin/env bash
# The MSI package under Wine, on a Wine prefix made fresh for it: msiexec /i installs it; the
# service VMR01 is registered, stopped, on demand; the operating guide's steps configure the
# installation (registry.ini, the secrets, the configuration copy imported); net start VMR01;
# EchoString over HTTP; a second instance on the service's port fails its start; net stop;
# msiexec /x removes the service and the program files and keeps the application folder.
# Prints each step; exits 1 at the first failure.
#
#   tools/windows_service_check/msi_install.sh [BUILD]    (default build-windows; after make msi)
set -euo pipefail

repo=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$repo/build-windows}" && pwd)
version=$(grep -m1 -o 'Velmora01 VERSION [0-9.]*' "$repo/CMakeLists.txt" | cut -d' ' -f3)
msi="$build/velmora01-$version-x64.msi"
[ -f "$msi" ] || { echo "no $msi: run make msi"; exit 1; }
export WINEPREFIX="$build/wineprefix-msi" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
wine=/usr/lib/wine/wine64
port=${PORT:-18093}
step() { echo "== $*"; }
fail() { echo "FAILED: $*"; exit 1; }
w() { timeout 120 "$wine" "$@" 2>&1 | tr -d '\r'; }
state() { w sc query VMR01 | sed -n 's/^ *STATE *: *[0-9]* *\([A-Z_]*\).*/\1/p'; }
wait_state() {
  for _ in $(seq 1 150); do [ "$(state)" = "$1" ] && return 0; sleep 0.2; done
  fail "state $(state), expected $1"
}

step "a fresh Wine prefix"
wineserver -k 2>/dev/null || true
rm -rf "$WINEPREFIX"
"$wine" wineboot -i >/dev/null 2>&1
# The prefix's first start goes on in the background (services, the registry): waited for, or
# two service managers race and msiexec cannot reach its own.
wineserver -w
# Wine's server and its background programs (services.exe, explorer.exe...) start with the
# first program and keep the descriptors it had: started here, apart from any output pipe, so
# that a step's output ends when its program ends.
wineserver -p >/dev/null 2>&1 </dev/null || true
"$wine" wineboot >/dev/null 2>&1 </dev/null || true
# Wine ends the programs the service manager started (services included) a few seconds after
# the last ordinary program of the prefix has ended: a console waiting for input keeps one
# running while the service does.
sleep 3600 | "$wine" cmd >/dev/null 2>&1 &
keeper=$!
trap 'kill $keeper 2>/dev/null || true; wineserver -k 2>/dev/null || true' EXIT

drive="$WINEPREFIX/drive_c"
appdir="$drive/ProgramData/Velmora01"
exe='C:\Program Files\Velmora01\velmora01.exe'
home='C:\ProgramData\Velmora01'

step "msiexec /i $(basename "$msi") /qn"
cp "$msi" "$drive/velmora01.msi"
w msiexec /i 'C:\velmora01.msi' /qn
ls "$drive/Program Files/Velmora01"
[ -f "$drive/Program Files/Velmora01/velmora01.exe" ] || fail "velmora01.exe not installed"
[ -d "$appdir" ] || fail "the application folder was not made"

step "sc query VMR01"
w sc query VMR01
[ "$(state)" = STOPPED ] || fail "VMR01 is not registered and stopped"
w reg query 'HKLM\SYSTEM\CurrentControlSet\Services\VMR01' | grep -aE 'DisplayName|Description|ImagePath|Start|ObjectName'
w reg query 'HKLM\SYSTEM\CurrentControlSet\Services\VMR01' | grep -q 'Start.*0x3' ||
  fail "not demand start"

step "configuration as the guide says (databases of a demo installation prepared elsewhere)"
w "$exe" demo --dir 'C:\demo' --port "$port" --prepare-only >"$drive/demo.txt"
password=$(grep -o 'app:[A-Za-z0-9]*' "$drive/demo.txt" | head -1 | cut -d: -f2)
cp "$drive/demo/Velmora01.ini" "$appdir/"  # its central service refuses at once
printf '[SOFTWARE\\QN\\Velmora01]\ninstancia=sqlite:C:/demo/dados/\nbanco=BancoPalvoMatriz\n' \
  >"$appdir/registry.ini"
cat "$appdir/registry.ini"
printf 'primary-password\n\n' | w "$exe" secrets --home "$home"
grep -q '^LOGIN_PASSWORD_ENC=' "$appdir/velmora01.secrets" || fail "no secrets written"
w "$exe" config import 'C:\demo\demo-config.json' --home "$home"

step "net start VMR01"
w net start VMR01
wait_state RUNNING
answer=""
for _ in $(seq 60); do
  if answer=$(curl -s -m 5 -u "app:$password" \
                "http://127.0.0.1:$port/datasnap/rest/TFacadePadrao/EchoString/Ola"); then
    break
  fi
  sleep 1
done
echo "EchoString: $answer"
[ "$answer" = '{"result":["Ola"]}' ] || fail "no EchoString answer on port $port"

step "a second instance on the service's port"
second=$(w "$exe" run --home "$home" || true)
echo "$second" | grep 'Cannot listen' || { echo "$second"; fail "the second instance started"; }
echo "$second" | grep -q "Cannot listen on port $port: Address already in use" ||
  fail "not the port-in-use error"
[ "$(state)" = RUNNING ] || fail "the service stopped"

step "net stop VMR01"
w net stop VMR01
wait_state STOPPED

step "msiexec /x /qn"
w msiexec /x 'C:\velmora01.msi' /qn
left=$(w sc query VMR01 || true)
echo "$left"
[ -z "$(state)" ] || fail "the service is still registered"
[ ! -e "$drive/Program Files/Velmora01/velmora01.exe" ] || fail "velmora01.exe left behind"
echo "kept: $(cd "$appdir" && ls | tr '\n' ' ')"
for f in Velmora01.ini registry.ini velmora01.secrets; do
  [ -f "$appdir/$f" ] || fail "$f removed with the program"
done
step "the service's log"
cat "$appdir"/velmora01/Logs/*/*.log
echo "OK"
