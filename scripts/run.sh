#!/usr/bin/env bash
# Builds the programs and the sample data set optimised and starts Wreckhold-dev on it:
# in a window when a display exists, else as a headless --shot run that writes build/shot.png.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DWRECKHOLD_SANITIZE=OFF >/dev/null
cmake --build build -j "$(nproc)"
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  exec build/Wreckhold-dev build/sample/GORVATH.VOL "$@"
else
  exec build/Wreckhold-dev --shot build/shot.png build/sample/GORVATH.VOL "$@"
fi
