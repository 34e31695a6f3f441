#!/usr/bin/env bash
# Builds everything the tests run (programs, sample, tests, fuzz targets) with the sanitizers into
# build-test/, a tree of its own so that it and the run command's build/ never rebuild each
# other, with compiler warnings as errors and the test code compiled for a quick build
# (WRECKHOLD_QUICK_TEST_CODE), and runs every test. The sanitizers' run-time options every
# program starts with are compiled in (cmake/sanitizer_options.cpp); the leak check's
# suppressions come from here. The benchmarks are left out: nothing here runs them, and their
# figures come from an optimised build of one's own (see the README). Each test program's ctest
# entry writes GoogleTest's report into build-test/test-results/ and ctest its own report of
# every entry into build-test/ctest-report.xml; the closing lines list every check that did not
# run (skipped tests with their reasons, disabled ones, entries that wrote no report, the fuzz
# targets when they were left out) and count the tests by result (scripts/test_summary.py), and
# with CI=true a check that did not run for want of something this command installs fails the
# run.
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
rm -rf build-test/test-results build-test/ctest-report.xml
rc=0
ctest --test-dir build-test --output-on-failure -j "$jobs" --timeout 600 \
  --output-junit "$PWD/build-test/ctest-report.xml" || rc=$?
python3 scripts/test_summary.py build-test/test-results build-test/ctest-report.xml || { [ "$rc" -ne 0 ] || rc=1; }
exit "$rc"
