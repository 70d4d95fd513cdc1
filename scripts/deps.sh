#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the demo need.
# Idempotent: quiet when everything is present; runs apt-get update once before installing.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config ccache
  libboost1.81-dev libboost-json1.81-dev libboost-url1.81-dev
  libcurl4-openssl-dev ca-certificates
  unixodbc unixodbc-dev tdsodbc libsqliteodbc
  libsqlite3-dev sqlite3
  libssl-dev zlib1g-dev
  libcli11-dev libinih-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  curl
)
# clang builds the suite once more with its lock-rule checks (make test-clang).
PACKAGES+=(clang)
# make test checks the layout of the C++ files first (make check-format).
PACKAGES+=(clang-format)
# promtool (package prometheus) checks the metrics page (tests only).
PACKAGES+=(prometheus)
# Headless Chromium renders the monitoring listener's status page in its test (tests only).
PACKAGES+=(chromium)
# The T-SQL check of the statement catalogue runs on node (tests only).
if ! command -v node >/dev/null 2>&1 && ! command -v nodejs >/dev/null 2>&1; then
  PACKAGES+=(nodejs)
fi
if ! command -v npm >/dev/null 2>&1; then
  PACKAGES+=(npm)
fi
if [ "${1:-}" = "--bench" ]; then
  PACKAGES+=(wrk nginx-light)
fi
# The Debian package (make package) and its check (scripts/check-package.sh): help2man writes the
# manual page from --help; lintian checks the package and hardening-check (devscripts) its
# executable; a clean Debian root to install it in.
if [ "${1:-}" = "--package" ]; then
  PACKAGES+=(help2man lintian devscripts debootstrap systemd-container dpkg-dev)
fi
# The Windows build (make windows, make test-windows): mingw-w64, zlib for it, Wine to run the
# programs, what makes SQLite's amalgamation from Debian's source package (tclsh, dpkg-source),
# and wixl for the MSI package (make msi).
if [ "${1:-}" = "--windows" ]; then
  PACKAGES+=(g++-mingw-w64-x86-64-posix libz-mingw-w64-dev wine64 wine tcl dpkg-dev xz-utils wixl)
fi
# The fuzz targets (make fuzz): clang's runtime libraries for libFuzzer and the sanitizers.
if [ "${1:-}" = "--fuzz" ]; then
  PACKAGES+=(libclang-rt-14-dev)
fi

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q '^install ok installed$'; then
    missing+=("$p")
  fi
done

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

if [ "${#missing[@]}" -gt 0 ]; then
  echo "deps: installing ${missing[*]}"
  $SUDO env DEBIAN_FRONTEND=noninteractive apt-get update -qq
  $SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# The fuzz build needs neither the ODBC driver registrations nor the test tools below.
if [ "${1:-}" = "--fuzz" ]; then exit 0; fi
# The ODBC tests reach SQLite through its ODBC driver by name; register it once.
if ! odbcinst -q -d 2>/dev/null | grep -qx '\[SQLite3\]'; then
  lib=$(dpkg -L libsqliteodbc 2>/dev/null | grep -m1 'libsqlite3odbc\.so$' || true)
  if [ -n "$lib" ]; then
    printf '[SQLite3]\nDescription=SQLite3 ODBC Driver\nDriver=%s\nSetup=%s\nUsageCount=1\n' "$lib" "$lib" \
      | $SUDO odbcinst -i -d -r >/dev/null
  fi
fi
# FreeTDS driver under a fixed name, so the default driver setting works on every machine.
if ! odbcinst -q -d 2>/dev/null | grep -qx '\[FreeTDS\]'; then
  lib=$(dpkg -L tdsodbc 2>/dev/null | grep -m1 'libtdsodbc\.so$' || true)
  if [ -n "$lib" ]; then
    printf '[FreeTDS]\nDescription=FreeTDS ODBC driver\nDriver=%s\nUsageCount=1\n' "$lib" \
      | $SUDO odbcinst -i -d -r >/dev/null
  fi
fi
# The test tools at the versions of tools/package-lock.json, in tools/node_modules (git-ignored):
# the T-SQL grammar of the statement catalogue's check (node-sql-parser) and the OpenAPI 3.1
# validator of the API description (@seriousme/openapi-schema-validator); installed again when
# one is missing or the lock file is newer.
root=$(cd "$(dirname "$0")/.." && pwd)
if [ ! -f "$root/tools/node_modules/node-sql-parser/package.json" ] ||
   [ ! -f "$root/tools/node_modules/@seriousme/openapi-schema-validator/package.json" ] ||
   [ "$root/tools/package-lock.json" -nt "$root/tools/node_modules/.package-lock.json" ]; then
  echo "deps: installing the test tools in tools/node_modules"
  npm ci --prefix "$root/tools" --no-audit --no-fund --loglevel=error >/dev/null
fi
