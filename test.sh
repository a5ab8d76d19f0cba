#!/usr/bin/env bash
# Builds everything and runs every test: the plain build, the web page in Chromium, the build with
# AddressSanitizer and UndefinedBehaviorSanitizer, and a bounded fuzzing run of the picture reader
# and the demo reader. The native programs the page needs are built first; the page is then built
# and its tests run (they mostly wait for the game in real time) while the rest goes on: the plain
# build; its tests, with the sanitizer build and the fuzz targets compiling beside them at the
# lowest priority (on what the tests leave: the tests that keep real time get the processor when
# they need it); the sanitizer build's tests, longest first by the plain run's timings; the
# fuzzing. The output of what ran beside follows in its turn. Both native builds compile each
# target's files as one unit (KARMU_UNITY), with Ninja, and keep line tables only as their
# debugging information (what the sanitizers' reports and a backtrace need): the builds take a fifth
# to a quarter less CPU time than with the whole of it.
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
configure build -DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG" \
  "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG"
JOBS="$jobs" ./web.sh --native-only

# beside NAME COMMAND: runs COMMAND in a process group of its own (so that a failure of the test
# command ends it, and the browsers it started), its output kept in a file; NAME's pid is set.
logs=()
groups=()
beside() {
  local name="$1" log
  shift
  log="$(mktemp)"
  setsid bash -c "$1" > "$log" 2>&1 &
  printf -v "$name" '%s' "$!"
  printf -v "${name}_log" '%s' "$log"
  groups+=("$!")
  logs+=("$log")
}
end_beside() {
  local group
  for group in "${groups[@]}"; do kill -- -"$group" 2> /dev/null || true; done
  rm -f "${logs[@]}"
}
trap end_beside EXIT
# finish NAME WHAT: waits for what NAME runs, prints its output, and stops on its failure.
finish() {
  local pid="${!1}" log_var="${1}_log" status=0
  wait "$pid" || status=$?
  cat "${!log_var}"
  [ "$status" -eq 0 ] || { echo "$2 failed (status $status)" >&2; exit "$status"; }
}

beside page "JOBS=$jobs ./web.sh --page-only && echo \"(the page was built at \$SECONDS s of its own)\" &&
  cd tests/web && npm ci --no-audit --no-fund --loglevel=error && npm test"

phase "plain build: the rest (the page is built and tested meanwhile)"
cmake --build build -j"$jobs"

phase "plain tests (the sanitizer build and the fuzz targets compile meanwhile)"
configure build-asan -DCMAKE_BUILD_TYPE=Debug -DKARMU_SANITIZE=ON -DKARMU_BENCH=OFF \
  -DCMAKE_CXX_FLAGS_DEBUG=-g1 -DCMAKE_C_FLAGS_DEBUG=-g1
beside sanitizer_build "nice -n 19 cmake --build build-asan -j$jobs"
beside fuzz_build "nice -n 19 tests/fuzz/run.sh --build-only"
ctest --test-dir build --output-on-failure -j"$jobs"

phase "sanitizer build"
finish sanitizer_build "the sanitizer build"

phase "web page"
finish page "the page's build or tests"

phase "sanitizer tests"
# The plain run's timings order the sanitizer run too (the same tests, each slower by about the
# same factor): the longest start first, and no long test is left to run alone at the end. A
# sanitizer run's own timings, once it has them, order its next run.
mkdir -p build-asan/Testing/Temporary
[ -f build-asan/Testing/Temporary/CTestCostData.txt ] ||
  cp build/Testing/Temporary/CTestCostData.txt build-asan/Testing/Temporary/
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-asan --output-on-failure -j"$jobs"

phase "fuzzing"
finish fuzz_build "the fuzz targets' build"
tests/fuzz/run.sh
phase "all passed"
