#!/usr/bin/env bash
# One seed, one game, in every build: builds Wreckhold-dev and the sample data in a Release, a
# Debug and a sanitizer tree (build-det/release, build-det/debug, build-det/sanitize), plays
# the same autoplay game of four computer monsters in each from one --ap-seed, and compares
# their move logs. Exit code 0 when the three logs are the same, 1 when they differ.
#
#   bash scripts/determinism.sh [-s SEED] [-b BLOCKS] [-j JOBS]
#
# SEED is the autoplay seed (default 0x5EED), BLOCKS the blocks played (default 2), JOBS the
# build's parallel jobs (default: the number of processors).
set -euo pipefail
cd "$(dirname "$0")/.."

seed=0x5EED
blocks=2
jobs=$(nproc)
while getopts "s:b:j:" opt; do
  case "$opt" in
    s) seed=$OPTARG ;;
    b) blocks=$OPTARG ;;
    j) jobs=$OPTARG ;;
    *) echo "usage: bash scripts/determinism.sh [-s SEED] [-b BLOCKS] [-j JOBS]" >&2; exit 2 ;;
  esac
done
[[ "$blocks" =~ ^[1-9][0-9]*$ ]] || { echo "determinism: BLOCKS must be a positive number" >&2; exit 2; }
[[ "$jobs" =~ ^[1-9][0-9]*$ ]] || { echo "determinism: JOBS must be a positive number" >&2; exit 2; }

bash scripts/deps.sh

builds=(release debug sanitize)
declare -A flags=(
  [release]="-DCMAKE_BUILD_TYPE=Release -DWRECKHOLD_SANITIZE=OFF"
  [debug]="-DCMAKE_BUILD_TYPE=Debug -DWRECKHOLD_SANITIZE=OFF"
  [sanitize]="-DCMAKE_BUILD_TYPE=RelWithDebInfo -DWRECKHOLD_SANITIZE=ON"
)
launcher=()
if command -v ccache > /dev/null; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi

out=build-det/runs
rm -rf "$out"
mkdir -p "$out"
export SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy
unset GORVATH_TRACE GORVATH_RNGLOG GORVATH_AP_CRASH GORVATH_CAPTURE GORVATH_VOL

for b in "${builds[@]}"; do
  tree=build-det/$b
  echo "== $b: building $tree"
  # shellcheck disable=SC2086  # the flags are separate words
  cmake -S . -B "$tree" -G Ninja ${flags[$b]} "${launcher[@]}" \
    -DWRECKHOLD_TESTS=OFF -DWRECKHOLD_BENCH=OFF -DWRECKHOLD_FUZZ=OFF > "$out/$b.cmake.txt"
  cmake --build "$tree" -j "$jobs" --target Wreckhold-dev sample
done

# Every tree plays the Release tree's sample, so only the programs differ; the samples
# themselves must be the same too.
sample=build-det/release/sample/GORVATH.VOL
status=0
for b in debug sanitize; do
  if ! cmp -s "$sample" "build-det/$b/sample/GORVATH.VOL"; then
    echo "determinism: the $b tree wrote another sample than the release tree"
    status=1
  fi
done

for b in "${builds[@]}"; do
  echo "== $b: autoplay, seed $seed, $blocks blocks"
  start=$(date +%s.%N)
  set +e
  "build-det/$b/Wreckhold-dev" --shot "$out/$b.png" --autoplay --ap-seed "$seed" --ap-blocks "$blocks" \
    --players 4 --bots 4 --ap-log "$out/$b.aplog" --movelog "$out/$b.moves" "$sample" > "$out/$b.out" 2>&1
  rc=$?
  set -e
  end=$(date +%s.%N)
  printf '%s: exit %d, %s s, %s move-log lines\n' "$b" "$rc" "$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.1f", b - a }')" \
    "$(wc -l < "$out/$b.moves")"
  tail -n 1 "$out/$b.aplog"
  if [ "$rc" -ne 0 ]; then
    echo "determinism: the $b run ended with exit code $rc (see $out/$b.out)"
    status=1
  fi
done

for b in debug sanitize; do
  if cmp -s "$out/release.moves" "$out/$b.moves"; then
    echo "release and $b: the same move log ($(sha256sum < "$out/release.moves" | cut -c1-16))"
  else
    echo "release and $b: the move logs differ; the first difference:"
    diff "$out/release.moves" "$out/$b.moves" | head -n 6 || true
    status=1
  fi
done
[ "$status" -eq 0 ] && echo "determinism: one move log in all three builds"
exit "$status"
