#!/usr/bin/env bash
# Builds everything and runs every test: the plain build, the web page in Chromium, the build with
# AddressSanitizer and UndefinedBehaviorSanitizer, and a bounded fuzzing run of the picture reader
# and the demo reader. The native programs the page needs are built first; the page is then built
# and its tests run (they mostly wait for the game in real time) while the rest of the plain build
# compiles, its tests run and the sanitizer build compiles; their output follows the sanitizer
# build's. Nothing compiles beside the plain or the sanitizer build's tests: the window's tests keep
# real time, and compiles beside them, even at the lowest priority, cut up their sound. Both
# native builds compile each target's files as one unit (KARMU_UNITY), with Ninja.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/packages.sh
ensure_packages "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}" "${PACKAGE_PACKAGES[@]}" "${WEB_PACKAGES[@]}" \
  "${WEB_TEST_PACKAGES[@]}"
ensure_npm
jobs="$(nproc)"

# phase NAME: the phase's heading, with the seconds since the start.
phase() {
  echo "== $1 (at ${SECONDS} s)"
}

# configure FOLDER OPTIONS...: a new build folder gets Ninja; one made earlier keeps its generator.
configure() {
  local folder="$1"
  shift
  local generator=()
  [ -f "$folder/CMakeCache.txt" ] || generator=(-G Ninja)
  cmake -S . -B "$folder" "${generator[@]}" -DKARMU_UNITY=ON "$@" > /dev/null
}

phase "plain build: what the page needs"
configure build -DCMAKE_BUILD_TYPE=RelWithDebInfo
JOBS="$jobs" ./web.sh --native-only

# The page and its tests, in a process group of their own so that a failure here ends them and
# their browsers.
page_log="$(mktemp)"
JOBS="$jobs" setsid bash -c './web.sh --page-only && echo "(the page was built at $SECONDS s of its own)" &&
  cd tests/web && npm ci --no-audit --no-fund --loglevel=error && npm test' > "$page_log" 2>&1 &
page=$!
trap 'kill -- -"$page" 2> /dev/null || true; rm -f "$page_log"' EXIT

phase "plain build: the rest (the page is built and tested meanwhile)"
cmake --build build -j"$jobs"

phase "plain tests"
ctest --test-dir build --output-on-failure -j"$jobs"

phase "sanitizer build"
configure build-asan -DCMAKE_BUILD_TYPE=Debug -DKARMU_SANITIZE=ON -DKARMU_BENCH=OFF
cmake --build build-asan -j"$jobs"

phase "web page"
page_status=0
wait "$page" || page_status=$?
cat "$page_log"
[ "$page_status" -eq 0 ] || { echo "the page's build or tests failed (status $page_status)" >&2; exit "$page_status"; }

phase "sanitizer tests"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-asan --output-on-failure -j"$jobs"

if [ -x tests/fuzz/run.sh ]; then
  phase "fuzzing"
  tests/fuzz/run.sh
fi
phase "all passed"
