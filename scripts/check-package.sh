#!/usr/bin/env bash
# Checks the Debian package where it will run: a clean Debian 12 root (debootstrap from Debian's
# mirror, kept in $BUILD/pkgroot and reused), the package installed there with apt-get, its unit
# verified with systemd-analyze, a demo installation prepared in the application folder, and the
# service started as its unit starts it and asked for EchoString over HTTP.
#
# The start first tries to boot the root with systemd-nspawn and `systemctl start VMR01`; where
# the machine cannot boot a container (no systemd on the host, cgroups it may not write) it runs
# the unit's ExecStart in a chroot as the unit's user, folder and umask instead, and says so.
#
#   make check-package          (or: make package && bash scripts/check-package.sh)
#
# Needs root. Not part of `make test`. PORT (default 18080) is the port the demo listens on;
# the root shares the host's network, so the port must be free on the host.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/${BUILD:-build}
rootfs=${PKGROOT:-$build/pkgroot}
mirror=${DEBIAN_MIRROR:-http://deb.debian.org/debian}
port=${PORT:-18080}
unit=/lib/systemd/system/VMR01.service
home=/var/lib/velmora01
machine=velmora-check

section() { printf '\n== %s\n' "$*"; }
fail() { echo "check-package: $*" >&2; exit 1; }
elapsed() { echo "$(( $(date +%s) - $1 )) s"; }

[ "$(id -u)" -eq 0 ] || fail "needs root (debootstrap, chroot, systemd-nspawn)"
deb=$(ls -t "$build"/velmora01_*.deb 2>/dev/null | head -n 1 || true)
[ -n "$deb" ] || fail "no velmora01_*.deb in $build: run make package"
bash "$root/scripts/deps.sh" --package

# One run at a time per root: a second run would delete or boot the root under the first.
mkdir -p "$build"
exec 9> "$build/pkgroot.lock"
flock -n 9 || fail "another check-package run holds $build/pkgroot.lock"

mounted=()
mount_chroot() {
  for d in proc sys dev dev/pts; do
    if ! mountpoint -q "$rootfs/$d"; then
      case $d in
        proc) mount -t proc proc "$rootfs/proc" ;;
        sys) mount -t sysfs sys "$rootfs/sys" ;;
        dev) mount --bind /dev "$rootfs/dev" ;;
        dev/pts) mount -t devpts devpts "$rootfs/dev/pts" ;;
      esac
      mounted+=("$rootfs/$d")
    fi
  done
}
umount_chroot() {
  local i
  for (( i=${#mounted[@]}-1; i>=0; i-- )); do umount -l "${mounted[$i]}" 2>/dev/null || true; done
  mounted=()
}
in_root() { chroot "$rootfs" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 \
  DEBIAN_FRONTEND=noninteractive "$@"; }

service_pid=""
nspawn_pid=""
leader=""
cleanup() {
  [ -n "$service_pid" ] && kill -TERM "$service_pid" 2>/dev/null || true
  [ -n "$nspawn_pid" ] && kill -TERM "$nspawn_pid" 2>/dev/null || true
  umount_chroot
}
trap cleanup EXIT

# Waits (bounded) until EchoString answers; prints the answer.
wait_for_echo() {
  local user=$1 pass=$2 deadline=$(( $(date +%s) + 90 ))
  local url="http://127.0.0.1:$port/datasnap/rest/TFacadePadrao/EchoString/Ola"
  until curl -fsS --max-time 5 -u "$user:$pass" "$url" 2>/dev/null; do
    [ "$(date +%s)" -lt "$deadline" ] || return 1
    sleep 1
  done
  echo
}

# ---------------------------------------------------------------------------------------------
section "lintian $(basename "$deb")"
# Every error and warning fails the check; root runs it as the package build would not, which
# lintian only remarks on.
if lintian --fail-on warning --info "$deb" 2>&1 | grep -v '^running with root privileges'; then :; fi
lintian --fail-on warning "$deb" >/dev/null 2>&1 || fail "lintian reports errors or warnings"
echo "lintian: no error, no warning"

section "hardening-check /usr/bin/velmora01 (from the package)"
staged=$(mktemp -d)
dpkg-deb -x "$deb" "$staged"
status=0
# Every feature but control-flow protection: the objects are built with -fcf-protection, but
# Debian 12's C start files (crt1.o, crti.o) carry no IBT/SHSTK marking, so the linker marks no
# Debian 12 executable (Debian's own sshd included) and hardening-check reports "no" for all.
hardening-check --nocfprotection "$staged/usr/bin/velmora01" || status=$?
rm -rf "$staged"
[ "$status" -eq 0 ] || fail "hardening-check failed"

# ---------------------------------------------------------------------------------------------
section "Debian 12 root: $rootfs"
if [ -f "$rootfs/.velmora-root-complete" ]; then
  echo "reused (delete the folder for a fresh one)"
else
  rm -rf "$rootfs"
  t0=$(date +%s)
  if ! debootstrap --variant=minbase --include=systemd,systemd-sysv,dbus,curl,ca-certificates \
       bookworm "$rootfs" "$mirror" > "$build/pkgroot-debootstrap.log" 2>&1; then
    tail -n 20 "$build/pkgroot-debootstrap.log"
    fail "debootstrap failed (log: $build/pkgroot-debootstrap.log)"
  fi
  echo "debootstrap bookworm (minbase + systemd, dbus, curl): $(elapsed "$t0")"
  touch "$rootfs/.velmora-root-complete"
fi
du -sh "$rootfs" | cut -f1 | sed 's/^/root size: /'
cp /etc/resolv.conf "$rootfs/etc/resolv.conf"
mount_chroot

if in_root dpkg-query -W -f='${Status}' velmora01 2>/dev/null | grep -q 'ok installed'; then
  section "purge of the earlier install"
  in_root apt-get purge -y -q --autoremove velmora01 | grep -v '^(Reading database' || true
  [ ! -e "$rootfs$home" ] && echo "$home removed by purge"
  in_root getent passwd velmora01 >/dev/null && echo "system user velmora01 kept"
fi

# ---------------------------------------------------------------------------------------------
section "apt-get install ./$(basename "$deb")"
cp "$deb" "$rootfs/tmp/"
t0=$(date +%s)
in_root apt-get update -q >/dev/null
in_root apt-get install -y -q "/tmp/$(basename "$deb")" | grep -v '^(Reading database' || true
in_root dpkg-query -W -f='${Status}' velmora01 | grep -q 'ok installed' || fail "not installed"
echo "apt-get update + install: $(elapsed "$t0")"
echo "Depends: $(in_root dpkg-query -W -f='${Depends}' velmora01)"
echo "user:    $(in_root id velmora01)"
echo "folder:  $(in_root stat -c '%A %U:%G %n' "$home")"
echo "unit:    $(in_root systemctl is-enabled VMR01.service 2>/dev/null || true) (not enabled by the install)"
echo "ODBC drivers: $(in_root odbcinst -q -d | tr '\n' ' ')"

section "systemd-analyze verify $unit (in the root)"
# The minimal root has no man-db to open the unit's Documentation=man:velmora01(1) with; the page
# itself is looked for instead (lintian has checked it).
if in_root systemd-analyze verify --man=no "$unit"; then echo "verify: OK"; else fail "verify failed"; fi
[ -f "$rootfs/usr/share/man/man1/velmora01.1.gz" ] || fail "no manual page velmora01(1) installed"
echo "Documentation=$(sed -n 's/^Documentation=//p' "$rootfs$unit"): /usr/share/man/man1/velmora01.1.gz"
section "systemd-analyze security VMR01.service (offline, in the root)"
in_root systemd-analyze security --offline=yes "$unit" 2>/dev/null | tail -n 1 || true

section "unit text"
cat "$rootfs$unit"

# ---------------------------------------------------------------------------------------------
section "demo installation in $home (as velmora01)"
demo_out=$(in_root runuser -u velmora01 -- /usr/bin/velmora01 demo --dir "$home" --port "$port" \
  --prepare-only)
echo "$demo_out" | sed -n '1,6p'
app_user=$(echo "$demo_out" | sed -n 's/^ *apps: *usuário \([^,]*\), senha \([^ ]*\) .*/\1/p')
app_pass=$(echo "$demo_out" | sed -n 's/^ *apps: *usuário \([^,]*\), senha \([^ ]*\) .*/\2/p')
admin_user=$(echo "$demo_out" | sed -n 's/^ *administrador: *usuário \([^,]*\), senha \([^ ]*\) .*/\1/p')
admin_pass=$(echo "$demo_out" | sed -n 's/^ *administrador: *usuário \([^,]*\), senha \([^ ]*\) .*/\2/p')
[ -n "$app_user" ] && [ -n "$app_pass" ] || fail "no account in the demo's output"
in_root ls -l "$home"

log_file() { find "$rootfs$home/velmora01/Logs" -name '*.log' -newer "$rootfs$unit" 2>/dev/null \
  | sort | tail -n 1; }

# ---------------------------------------------------------------------------------------------
start_nspawn() {
  umount_chroot
  # Neither registered with machined nor given a scope of its own: both need a systemd on the
  # host's bus, which a build machine in a container does not have.
  systemd-nspawn --quiet --register=no --keep-unit --machine="$machine" -D "$rootfs" -b \
    --console=passive > "$build/pkgroot-nspawn.log" 2>&1 &
  nspawn_pid=$!
  local deadline=$(( $(date +%s) + 60 ))
  leader=""
  while [ -z "$leader" ]; do
    kill -0 "$nspawn_pid" 2>/dev/null || return 1
    [ "$(date +%s)" -lt "$deadline" ] || return 1
    leader=$(pgrep -P "$nspawn_pid" 2>/dev/null | head -n 1 || true)
    sleep 1
  done
  in_box() { nsenter -t "$leader" -a env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 "$@"; }
  # The container's systemd is up once its manager answers.
  timeout 90 bash -c "until nsenter -t $leader -a systemctl is-system-running 2>/dev/null \
    | grep -qE 'running|degraded'; do sleep 1; done" || return 1
  return 0
}

section "start: systemd-nspawn -b (the root booted with its own systemd)"
if start_nspawn; then
  echo "booted: $(in_box systemctl is-system-running)"
  in_box systemctl start VMR01.service
  echo "EchoString: $(wait_for_echo "$app_user" "$app_pass" || echo 'no answer')"
  base="http://127.0.0.1:$port/datasnap/rest"
  echo "GetServerVersion: $(curl -sS --max-time 10 -u "$app_user:$app_pass" "$base/TFacadePadrao/GetServerVersion")"
  echo "GetServerTime (admin): $(curl -sS --max-time 10 -u "$admin_user:$admin_pass" "$base/TFacadePadrao/GetServerTime")"
  in_box systemctl status VMR01.service --no-pager -n 0 || true
  section "the sandbox in force (/proc/<MainPID>/status, mounts seen by the service)"
  main_pid=$(in_box systemctl show -p MainPID --value VMR01.service)
  in_box grep -E '^(Uid|NoNewPrivs|Seccomp|CapEff|CapBnd):' "/proc/$main_pid/status" | tr '\t' ' '
  # As root in the service's mount namespace, so what stops a write is the mount, not the owner.
  in_box nsenter -t "$main_pid" -m sh -c 'for p in /usr /etc /var/lib /var/lib/velmora01 /home /root /tmp; do
      if err=$(touch "$p/.velmora-probe" 2>&1); then rm -f "$p/.velmora-probe"; echo "$p: writable";
      else echo "$p: ${err##*: }"; fi; done' || true
  section "journal (journalctl -u VMR01)"
  in_box journalctl -u VMR01.service --no-pager -o short | head -n 20
  section "systemctl stop VMR01"
  in_box systemctl stop VMR01.service
  in_box systemctl show VMR01.service -p ActiveState -p Result -p ExecMainStatus
  in_box journalctl -u VMR01.service --no-pager -o short -n 3
  in_box systemctl poweroff >/dev/null 2>&1 || kill -TERM "$nspawn_pid"
  wait "$nspawn_pid" 2>/dev/null || true
  nspawn_pid=""
  started_by="systemd-nspawn -b + systemctl start"
else
  echo "systemd-nspawn -b did not boot the root here; its output:"
  sed -n '1,15p' "$build/pkgroot-nspawn.log"
  [ -n "$nspawn_pid" ] && { kill -TERM "$nspawn_pid" 2>/dev/null || true; wait "$nspawn_pid" 2>/dev/null || true; }
  nspawn_pid=""

  section "start: the unit's ExecStart in a chroot, as User=, WorkingDirectory=, UMask="
  mount_chroot
  exec_start=$(sed -n 's/^ExecStart=//p' "$rootfs$unit")
  user=$(sed -n 's/^User=//p' "$rootfs$unit")
  workdir=$(sed -n 's/^WorkingDirectory=//p' "$rootfs$unit")
  umask_value=$(sed -n 's/^UMask=//p' "$rootfs$unit")
  echo "as $user in $workdir, umask $umask_value: $exec_start"
  chroot --userspec="$user:$user" "$rootfs" env -i PATH=/usr/bin:/bin LANG=C.UTF-8 \
    /bin/sh -c "umask $umask_value && cd $workdir && exec $exec_start" \
    > "$build/pkgroot-service.log" 2>&1 &
  service_pid=$!
  echo "EchoString: $(wait_for_echo "$app_user" "$app_pass" || echo 'no answer')"
  grep -E '^(Uid|Gid|NoNewPrivs|Seccomp):' "/proc/$service_pid/status" | tr '\t' ' ' || true
  section "stop (SIGTERM, as systemctl stop sends)"
  kill -TERM "$service_pid"
  status=0
  wait "$service_pid" || status=$?
  service_pid=""
  echo "exit status: $status"
  section "stdout/stderr of the service"
  head -n 20 "$build/pkgroot-service.log"
  started_by="chroot + ExecStart as $user"
fi

section "daily log (first lines)"
log=$(log_file)
if [ -n "$log" ]; then echo "${log#"$rootfs"}"; head -n 15 "$log" | tr -d '\r'; fi

section "velmora01 check --home $home (as velmora01, on the demo installation)"
# Every line but the central service's, which the demo points at a closed port.
check_status=0
in_root runuser -u velmora01 -- /usr/bin/velmora01 check --home "$home" || check_status=$?
echo "exit status: $check_status"
[ "$check_status" -eq 2 ] || fail "velmora01 check: $check_status failures, 2 expected (the central service's)"

section "result"
echo "package $(basename "$deb") installed, unit verified, service started by: $started_by"
