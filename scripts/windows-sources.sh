#!/usr/bin/env bash
# Fetches the sources the Windows build compiles itself from Debian's source packages (SQLite;
# Debian has no mingw-w64 build of it) into $1 (default build-windows/sources),
# with an apt configuration of the build's own: the machine's sources.list is not touched and
# nothing comes from anywhere but Debian's archive. Then makes SQLite's single-file
# amalgamation (sqlite3.c) with the host's compiler and tclsh. Idempotent.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
dest=${1:-$root/build-windows/sources}
mkdir -p "$dest"
dest=$(cd "$dest" && pwd)

if [ -f "$dest/sqlite/sqlite3.c" ]; then exit 0; fi

apt="$dest/apt"
mkdir -p "$apt/lists/partial" "$apt/cache/archives/partial" "$apt/sources.list.d"
# The archive the machine's own lists use (deb822 or one-line format), as a deb-src line.
mirror=$(cat /etc/apt/sources.list /etc/apt/sources.list.d/* 2>/dev/null |
           sed -nE 's/^(URIs:[[:space:]]*|deb[[:space:]]+(\[[^]]*\][[:space:]]+)?)(https?:\/\/[^ ]*).*/\3/p' |
           grep -v security | head -1 || true)
mirror=${mirror:-http://deb.debian.org/debian}
echo "deb-src $mirror bookworm main" > "$apt/sources.list"
aptopts=(-o "Dir::Etc::SourceList=$apt/sources.list" -o "Dir::Etc::SourceParts=$apt/sources.list.d"
         -o "Dir::State::Lists=$apt/lists" -o "Dir::Cache=$apt/cache" -o "APT::Sandbox::User=root"
         -o "Debug::NoLocking=1")
apt-get "${aptopts[@]}" update -qq

fetch() {  # package, folder name
  local pkg=$1 name=$2
  [ -d "$dest/$name" ] && return 0
  local work="$dest/.get-$name"
  rm -rf "$work" && mkdir -p "$work"
  (cd "$work" && apt-get "${aptopts[@]}" source -qq "$pkg" >/dev/null)
  local tree
  tree=$(find "$work" -mindepth 1 -maxdepth 1 -type d | head -1)
  mv "$tree" "$dest/$name"
  rm -rf "$work"
}

fetch sqlite3 sqlite-src

if [ ! -f "$dest/sqlite/sqlite3.c" ]; then
  echo "windows-sources: making the SQLite amalgamation"
  rm -rf "$dest/sqlite-build" && mkdir -p "$dest/sqlite-build"
  (cd "$dest/sqlite-build" && "$dest/sqlite-src/configure" --disable-tcl -q >/dev/null &&
     make -s sqlite3.c >/dev/null)
  mkdir -p "$dest/sqlite"
  cp "$dest/sqlite-build/sqlite3.c" "$dest/sqlite-build/sqlite3.h" "$dest/sqlite-src/src/sqlite3ext.h" "$dest/sqlite/" 2>/dev/null ||
    cp "$dest/sqlite-build/sqlite3.c" "$dest/sqlite-build/sqlite3.h" "$dest/sqlite/"
  [ -f "$dest/sqlite/sqlite3ext.h" ] || cp "$dest/sqlite-build/sqlite3ext.h" "$dest/sqlite/" 2>/dev/null || true
  rm -rf "$dest/sqlite-build"
fi
echo "windows-sources: SQLite $(grep -m1 '#define SQLITE_VERSION ' "$dest/sqlite/sqlite3.h" | awk '{print $3}') in $dest/sqlite"
