#!/usr/bin/env bash
# Builds the libFuzzer targets (fuzz/) with clang in their own build folder and runs each for the
# given number of seconds on a scratch copy of its seed corpus, so the seeds in the repository
# stay as they are while the scratch corpus grows from run to run. Prints the executions each
# target did and fails when any target finds a crash, a sanitizer report or a failed check.
#
#   scripts/fuzz.sh [SECONDS] [TARGET...]     (default 60 s, every target)
#   FUZZ_BUILD (default build-fuzz), JOBS: the build folder and the build's parallel jobs.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
shift || true
build=${FUZZ_BUILD:-build-fuzz}
case "$build" in /*) ;; *) build="$root/$build" ;; esac

bash "$root/scripts/deps.sh" --fuzz
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_COMPILER=clang++ -DVELMORA_FUZZ=ON -DVELMORA_TESTS=OFF -DVELMORA_BENCH=OFF
fi
cmake --build "$build" --target fuzz_targets -j "${JOBS:-$(nproc)}"

targets=("$@")
if [ "${#targets[@]}" -eq 0 ]; then
  for dir in "$root"/fuzz/corpus/*/; do targets+=("$(basename "$dir")"); done
fi

# The INI target rewrites a file at every input: memory is faster than a disk.
if [ -z "${TMPDIR:-}" ] && [ -d /dev/shm ] && [ -w /dev/shm ]; then export TMPDIR=/dev/shm; fi

summary=()
failed=()
for name in "${targets[@]}"; do
  seeds="$root/fuzz/corpus/$name"
  corpus="$build/fuzz-corpus/$name"
  artifacts="$build/fuzz-artifacts/$name"
  log="$build/fuzz-logs/$name.log"
  mkdir -p "$corpus" "$artifacts" "$(dirname "$log")"
  cp "$seeds"/* "$corpus"/
  options=(-max_total_time="$seconds" -print_final_stats=1 -timeout=30 -rss_limit_mb=2048
           -artifact_prefix="$artifacts/")
  if [ -f "$root/fuzz/corpus/$name.dict" ]; then options+=(-dict="$root/fuzz/corpus/$name.dict"); fi

  echo "== $name: ${seconds} s"
  rc=0
  "$build/bin/$name" "${options[@]}" "$corpus" >"$log" 2>&1 || rc=$?
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  grep '^stat::' "$log" || true
  if [ "$rc" -ne 0 ]; then
    failed+=("$name")
    summary+=("$name: FAILED (exit $rc) after ${execs:-?} executions; log $log, input in $artifacts/")
    grep -E -m1 -A12 '^==[0-9]+==ERROR|runtime error|deadly signal|Test unit written' "$log" || tail -20 "$log"
  else
    summary+=("$name: ${execs:-?} executions")
  fi
done

echo "== fuzz summary (${seconds} s per target)"
printf '  %s\n' "${summary[@]}"
if [ "${#failed[@]}" -gt 0 ]; then
  echo "fuzz: findings in ${failed[*]}" >&2
  exit 1
fi
