#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, only when one is missing.
set -euo pipefail
need=(cmake ninja-build g++ pkg-config libsdl2-dev libhidapi-dev libstb-dev libgl-dev libegl-dev
      libgl1-mesa-dri libegl-mesa0 libgtest-dev libgmock-dev libbenchmark-dev python3
      genisoimage xorriso zip ffmpeg clang clang-tools libclang-rt-dev xvfb openbox x11-utils)
missing=()
for p in "${need[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}"
  SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
