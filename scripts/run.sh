#!/usr/bin/env bash
# Builds the two programs and the sample data set, optimised, into build/ (no tests, benchmarks
# or fuzz targets: scripts/test.sh builds those in build-test/) and starts Wreckhold-dev on the
# sample: in a window when a display exists, else as a headless --shot run that writes
# build/shot.png. Without words it plays the sample's first block with its monster (the headless
# shot after three seconds of play); words given replace these.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DWRECKHOLD_SANITIZE=OFF \
  -DWRECKHOLD_TESTS=OFF -DWRECKHOLD_BENCH=OFF -DWRECKHOLD_FUZZ=OFF
cmake --build build -j "$(nproc)" --target Wreckhold Wreckhold-dev sample
headless=1
[ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && headless=0
if [ $# -eq 0 ]; then
  set -- --monster Bruntle
  [ $headless -eq 1 ] && set -- "$@" --do "wait 3"
fi
if [ $headless -eq 0 ]; then
  exec build/Wreckhold-dev build/sample/GORVATH.VOL "$@"
else
  exec build/Wreckhold-dev --shot build/shot.png build/sample/GORVATH.VOL "$@"
fi
