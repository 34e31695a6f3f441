#!/usr/bin/env bash
# The long sweep of hostile data: for each case (a kind of the game's data and a hostile value,
# as `make_sample --hostile-cases` lists them), a copy of the sample with every number of that
# kind set to that value (make_sample --hostile) is played by four computer monsters under the
# sanitizer build's Wreckhold-dev in the autoplay harness, over the soak city's blocks, for
# MINUTES of game time; then a table, one row per case: the game minutes played, the blocks
# finished, the harness's problems by kind, the sanitizers' reports and the exit code.
#
#   bash scripts/sweep.sh [-m MINUTES] [-j PARALLEL] [-b BUILD_DIR] [-o OUT_DIR] [-k KIND]... [-v VALUE]...
#
# MINUTES defaults to 60, PARALLEL (cases played at a time) to 2, BUILD_DIR to build-test (the
# sanitizer tree of scripts/test.sh, which holds Wreckhold-dev and tools/make_sample), OUT_DIR
# to BUILD_DIR/sweep. -k and -v keep only the cases of the kinds and values named (each may be
# given again). Each case keeps its files in OUT_DIR/KIND-VALUE: the harness's log "ap.log"
# and the program's error output "err.txt"; its copy of the data is removed once played. The
# table is also written to OUT_DIR/table.txt. Exit code 0 when every case played to its
# summary with no sanitizer report and no problem of the kinds nan_position, outside_street
# or never_respawns, else 1.
set -euo pipefail
cd "$(dirname "$0")/.."

minutes=60
parallel=2
build=build-test
out=""
kinds=()
values=()
while getopts "m:j:b:o:k:v:h" opt; do
  case "$opt" in
    m) minutes=$OPTARG ;;
    j) parallel=$OPTARG ;;
    b) build=$OPTARG ;;
    o) out=$OPTARG ;;
    k) kinds+=("$OPTARG") ;;
    v) values+=("$OPTARG") ;;
    h) sed -n '2,17p' "$0"; exit 0 ;;
    *) echo "usage: bash scripts/sweep.sh [-m MINUTES] [-j PARALLEL] [-b BUILD_DIR] [-o OUT_DIR] [-k KIND]... [-v VALUE]..." >&2
       exit 2 ;;
  esac
done
[[ "$minutes" =~ ^[0-9]+([.][0-9]+)?$ ]] || { echo "sweep: MINUTES must be a number" >&2; exit 2; }
[[ "$parallel" =~ ^[1-9][0-9]*$ ]] || { echo "sweep: PARALLEL must be a positive number" >&2; exit 2; }
[ -d "$build" ] || { echo "sweep: no build tree $build (bash scripts/test.sh makes build-test)" >&2; exit 2; }
build=$(cd "$build" && pwd)
dev="$build/Wreckhold-dev"
make_sample="$build/tools/make_sample"
for p in "$dev" "$make_sample"; do
  [ -x "$p" ] || { echo "sweep: $p is not built (bash scripts/test.sh builds it)" >&2; exit 2; }
done
out=${out:-$build/sweep}
mkdir -p "$out"
out=$(cd "$out" && pwd)

# The cases, filtered by -k and -v.
cases=()
while read -r kind value; do
  if [ ${#kinds[@]} -gt 0 ] && ! printf '%s\n' "${kinds[@]}" | grep -qxF -- "$kind"; then continue; fi
  if [ ${#values[@]} -gt 0 ] && ! printf '%s\n' "${values[@]}" | grep -qxF -- "$value"; then continue; fi
  cases+=("$kind $value")
done < <("$make_sample" --hostile-cases)
[ ${#cases[@]} -gt 0 ] || { echo "sweep: no case left" >&2; exit 2; }

export SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy
export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
unset DISPLAY WAYLAND_DISPLAY GORVATH_VOL GORVATH_TRACE GORVATH_CAPTURE GORVATH_AP_CRASH || true

# One case: the copy written, played and summed up in its folder's "row" file.
run_case() {
  local kind=$1 value=$2 dir="$out/$1-$2"
  rm -rf "$dir"
  mkdir -p "$dir/data"
  if ! "$make_sample" --hostile "$kind" "$value" "$dir/data" >"$dir/make.txt" 2>&1; then
    echo "$kind $value make_sample_failed" >"$dir/row"
    return 0
  fi
  local code=0
  (cd "$dir" && "$dev" --shot "$dir/last.png" --autoplay --players 4 --bots 4 --ap-minutes "$minutes" \
     --ap-log "$dir/ap.log" "$dir/data/GORVATH.VOL" HongKong >/dev/null 2>"$dir/err.txt") || code=$?
  rm -rf "$dir/data"
  local summary minutes_played blocks problems reports
  summary=$(grep '^SUMMARY ' "$dir/ap.log" 2>/dev/null | tail -1 || true)
  minutes_played=$(sed -n 's/^SUMMARY t=\([0-9.]*\) .*/\1/p' <<<"$summary")
  minutes_played=$(awk -v t="${minutes_played:-0}" 'BEGIN { printf "%.1f", t / 60 }')
  blocks=$(sed -n 's/.* blocks=\([0-9]*\) .*/\1/p' <<<"$summary")
  problems=$(grep '^PROBLEM ' "$dir/ap.log" 2>/dev/null | sed -n 's/.* kind=\([a-z_]*\) .*/\1/p' | sort | uniq -c |
               awk '{ printf "%s%s=%s", n++ ? "," : "", $2, $1 } END { if (!n) printf "-" }')
  reports=$(grep -c -e 'runtime error:' -e 'ERROR: AddressSanitizer' -e 'ERROR: LeakSanitizer' "$dir/err.txt" || true)
  echo "$kind $value ${minutes_played} ${blocks:--} ${problems} ${reports} ${code}" >"$dir/row"
}
export -f run_case
export out minutes dev make_sample

printf '%s\n' "${cases[@]}" | xargs -P "$parallel" -L 1 bash -c 'run_case "$0" "$1"'

# The table, in the cases' order; the first sanitizer line of each case that had one below it.
{
  printf '%-14s %-16s %8s %6s %6s %-60s\n' kind value minutes blocks exit "problems by kind / sanitizer reports"
  failed=0
  for c in "${cases[@]}"; do
    read -r kind value <<<"$c"
    row=$(cat "$out/$kind-$value/row" 2>/dev/null || echo "$kind $value not_run")
    read -r _ _ played blocks problems reports code <<<"$row"
    if [ "$played" = make_sample_failed ] || [ "$played" = not_run ]; then
      printf '%-14s %-16s %s\n' "$kind" "$value" "$played"
      failed=1
      continue
    fi
    printf '%-14s %-16s %8s %6s %6s %s / %s\n' "$kind" "$value" "$played" "$blocks" "$code" "$problems" "$reports"
    # A run ends with its summary and exit code 0, or 3 when the harness noted problems.
    if [ "$blocks" = - ] || { [ "$code" != 0 ] && [ "$code" != 3 ]; }; then
      failed=1
      [ "$reports" != 0 ] || tail -n 1 "$out/$kind-$value/err.txt" 2>/dev/null | sed 's/^/    /'
    fi
    if [ "$reports" != 0 ]; then
      failed=1
      grep -m1 -e 'runtime error:' -e 'ERROR: AddressSanitizer' -e 'ERROR: LeakSanitizer' "$out/$kind-$value/err.txt" |
        sed 's/^/    /'
    fi
    case ",$problems," in *,nan_position=*|*,outside_street=*|*,never_respawns=*) failed=1 ;; esac
  done
  echo "failed=$failed"
} | tee "$out/table.txt"
grep -q '^failed=0$' "$out/table.txt"
