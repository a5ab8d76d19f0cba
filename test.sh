#!/usr/bin/env bash
# Builds everything and runs every test: the plain build, the web page in Chromium, the build with
# AddressSanitizer and UndefinedBehaviorSanitizer, and a bounded fuzzing run of the picture reader
# and the demo reader. The page is built and its tests run (they mostly wait for the game in real
# time) while the plain build's tests run and the sanitizer build compiles; their output follows
# the sanitizer build's.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/packages.sh
ensure_packages "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}" "${PACKAGE_PACKAGES[@]}" "${WEB_PACKAGES[@]}" \
  "${WEB_TEST_PACKAGES[@]}"
ensure_npm
jobs="$(nproc)"

echo "== plain build"
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo > /dev/null
cmake --build build -j"$jobs"

# The page and its tests, in a process group of their own so that a failure here ends them and
# their browsers.
page_log="$(mktemp)"
JOBS="$jobs" setsid bash -c './web.sh --build-only && cd tests/web && npm ci --no-audit --no-fund --loglevel=error &&
  npm test' > "$page_log" 2>&1 &
page=$!
trap 'kill -- -"$page" 2> /dev/null || true; rm -f "$page_log"' EXIT

echo "== plain tests (the page is built and tested meanwhile)"
ctest --test-dir build --output-on-failure -j"$jobs"

echo "== sanitizer build"
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DKARMU_SANITIZE=ON -DKARMU_BENCH=OFF > /dev/null
cmake --build build-asan -j"$jobs"

echo "== web page"
page_status=0
wait "$page" || page_status=$?
cat "$page_log"
[ "$page_status" -eq 0 ] || { echo "the page's build or tests failed (status $page_status)" >&2; exit "$page_status"; }

echo "== sanitizer tests"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-asan --output-on-failure -j"$jobs"

if [ -x tests/fuzz/run.sh ]; then
  echo "== fuzzing"
  tests/fuzz/run.sh
fi
