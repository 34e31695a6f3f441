#!/usr/bin/env bash
# Runs the fuzz targets (built with clang by the test command's build, see fuzz/) over their seed
# corpora.
#
#   scripts/fuzz.sh [-t SECONDS] [-j PARALLEL] [-b BUILD_DIR] [--short] [TARGET...]
#
# BUILD_DIR is the build tree that holds them, build-test (scripts/test.sh) by default.
# Each target (all of them when none is named: archive, bundle, props, ...) runs for SECONDS
# (default 60), at most PARALLEL (default 4) at a time, with its dictionary of hostile numbers
# (BUILD_DIR/fuzz/dict/TARGET.dict) when it has one. What a run finds is kept: new corpus
# entries in BUILD_DIR/fuzz/work/TARGET, inputs that crashed, leaked or ran too long in
# BUILD_DIR/fuzz/artifacts/, the log in BUILD_DIR/fuzz/logs/TARGET.log. A table of executions,
# coverage and outcome follows. --short is the test command's run: a scratch corpus that is
# removed afterwards, so every test run starts from the seeds alone.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=60
parallel=4
build=build-test
short=0
targets=()
while [ $# -gt 0 ]; do
  case "$1" in
    -t) seconds="$2"; shift 2 ;;
    -j) parallel="$2"; shift 2 ;;
    -b) build="$2"; shift 2 ;;
    --short) short=1; shift ;;
    -h|--help) sed -n '2,14p' "$0"; exit 0 ;;
    -*) echo "fuzz.sh: unknown option $1" >&2; exit 2 ;;
    *) targets+=("$1"); shift ;;
  esac
done

bin="$build/fuzz/build"
seeds="$build/fuzz/corpus"
dicts="$build/fuzz/dict"
if [ ! -d "$bin" ]; then
  echo "fuzz.sh: no fuzz targets in $bin (build first; they need clang with libFuzzer)" >&2
  exit 2
fi
if [ ${#targets[@]} -eq 0 ]; then
  for f in "$bin"/fuzz_*; do
    [ -x "$f" ] && targets+=("$(basename "$f" | sed 's/^fuzz_//')")
  done
fi
mkdir -p "$build/fuzz/artifacts" "$build/fuzz/logs"
# The targets that read files write each input to the temporary folder: keep it in memory.
if [ -d /dev/shm ] && [ -w /dev/shm ]; then export TMPDIR=/dev/shm; fi

# One target: its log goes to logs/TARGET.log, its exit status to logs/TARGET.status.
run_one() {
  local name="$1" work
  local log="$build/fuzz/logs/$name.log"
  if [ "$short" = 1 ]; then
    work="$(mktemp -d "${TMPDIR:-/tmp}/fuzz-$name-XXXXXX")"
  else
    work="$build/fuzz/work/$name"
    mkdir -p "$work"
  fi
  mkdir -p "$seeds/$name"
  local status=0 options=()
  [ -f "$dicts/$name.dict" ] && options+=(-dict="$dicts/$name.dict")
  "$bin/fuzz_$name" "$work" "$seeds/$name" -max_total_time="$seconds" -timeout=25 -rss_limit_mb=2560 \
    -print_final_stats=1 -artifact_prefix="$build/fuzz/artifacts/$name-" "${options[@]}" >"$log" 2>&1 || status=$?
  [ "$short" = 1 ] && rm -rf "$work"
  echo "$status" >"$build/fuzz/logs/$name.status"
}

pids=()
for name in "${targets[@]}"; do
  if [ ! -x "$bin/fuzz_$name" ]; then
    echo "fuzz.sh: no target $name" >&2
    exit 2
  fi
  run_one "$name" &
  pids+=($!)
  if [ ${#pids[@]} -ge "$parallel" ]; then
    wait "${pids[0]}"
    pids=("${pids[@]:1}")
  fi
done
for p in "${pids[@]}"; do wait "$p"; done

failed=0
printf '%-10s %14s %8s %10s %10s  %s\n' target executions cov features rss_mb outcome
for name in "${targets[@]}"; do
  log="$build/fuzz/logs/$name.log"
  status="$(cat "$build/fuzz/logs/$name.status")"
  execs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)"
  rss="$(sed -n 's/^stat::peak_rss_mb: *//p' "$log" | tail -1)"
  cov="$(grep -o 'cov: [0-9]*' "$log" | tail -1 | cut -d' ' -f2)"
  ft="$(grep -o 'ft: [0-9]*' "$log" | tail -1 | cut -d' ' -f2)"
  outcome=ok
  if [ "$status" != 0 ]; then
    outcome="FAILED (status $status, see $log)"
    failed=1
  fi
  printf '%-10s %14s %8s %10s %10s  %s\n' "$name" "${execs:--}" "${cov:--}" "${ft:--}" "${rss:--}" "$outcome"
done
if [ "$failed" = 1 ]; then
  for name in "${targets[@]}"; do
    if [ "$(cat "$build/fuzz/logs/$name.status")" != 0 ]; then
      echo "---- $name"
      grep -E 'ERROR|SUMMARY|Test unit written|runtime error|==[0-9]+==' "$build/fuzz/logs/$name.log" | head -20 || true
    fi
  done
fi
exit "$failed"
