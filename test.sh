#!/usr/bin/env bash
# Builds everything and runs every test: the plain build, the web page in Chromium, the build with
# AddressSanitizer and UndefinedBehaviorSanitizer, and a bounded fuzzing run of the picture reader.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/packages.sh
ensure_packages "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}" "${PACKAGE_PACKAGES[@]}"
jobs="$(nproc)"

echo "== plain build"
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo > /dev/null
cmake --build build -j"$jobs"
ctest --test-dir build --output-on-failure -j"$jobs"

echo "== web page"
ensure_packages "${WEB_TEST_PACKAGES[@]}"
ensure_npm
JOBS="$jobs" ./web.sh --build-only
(cd tests/web && npm ci --no-audit --no-fund --loglevel=error && npm test)

echo "== sanitizer build"
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DKARMU_SANITIZE=ON -DKARMU_BENCH=OFF > /dev/null
cmake --build build-asan -j"$jobs"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-asan --output-on-failure -j"$jobs"

if [ -x tests/fuzz/run.sh ]; then
  echo "== fuzzing"
  tests/fuzz/run.sh
fi
