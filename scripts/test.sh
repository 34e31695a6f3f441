#!/usr/bin/env bash
# Builds everything the tests run (programs, sample, tests, fuzz targets) with the sanitizers into
# build-test/, a tree of its own so that it and the run command's build/ never rebuild each
# other, with compiler warnings as errors and the test code compiled for a quick build
# (WRECKHOLD_QUICK_TEST_CODE), and runs every test. The sanitizers' run-time options every
# program starts with are compiled in (cmake/sanitizer_options.cpp); the leak check's
# suppressions come from here. The benchmarks are left out: nothing here runs them, and their
# figures come from an optimised build of one's own (see the README). Each test program's ctest
# entry writes GoogleTest's report into build-test/test-results/; the closing lines list the
# tests that skipped and count the tests by result (scripts/test_summary.py), and with CI=true a
# skip for want of something this command installs fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
jobs=$(nproc)
cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DWRECKHOLD_SANITIZE=ON \
  -DWRECKHOLD_TESTS=ON -DWRECKHOLD_BENCH=OFF -DWRECKHOLD_FUZZ=ON -DWRECKHOLD_WERROR=ON -DWRECKHOLD_QUICK_TEST_CODE=ON \
  -DWRECKHOLD_FUZZ_JOBS="$jobs"
cmake --build build-test -j "$jobs"
export SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy
export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
rm -rf build-test/test-results
rc=0
ctest --test-dir build-test --output-on-failure -j "$jobs" --timeout 600 || rc=$?
python3 scripts/test_summary.py build-test/test-results || { [ "$rc" -ne 0 ] || rc=1; }
exit "$rc"
