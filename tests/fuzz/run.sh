#!/usr/bin/env bash
# Builds the fuzz targets of the PCX reader and of the demo reader with clang (libFuzzer and
# AddressSanitizer, the libraries instrumented for coverage) and runs them at once, each for half
# of a bounded time, from its seed corpus (corpus/ for pictures, demo_corpus/ for demos). Exits
# non-zero when the build fails or a fuzzer finds a fault; the failing input is kept in the build
# folder's fuzz-artifacts/. With --build-only it only builds them (test.sh builds them beside other
# work, then runs this again to fuzz).
#
#   KARMU_FUZZ_BUILD    build folder (default: <repository>/build-fuzz)
#   KARMU_FUZZ_SECONDS  fuzzing time in seconds of both together (default: 60)
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../.." && pwd)"
build="${KARMU_FUZZ_BUILD:-$root/build-fuzz}"
seconds="${KARMU_FUZZ_SECONDS:-60}"

cmake -S "$root" -B "$build" \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_CXX_FLAGS="-O1 -g -fno-omit-frame-pointer -fsanitize=address,fuzzer-no-link" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address" \
  -DKARMU_FUZZ=ON -DKARMU_WINDOW=OFF -DKARMU_ASSETS=OFF -DKARMU_BENCH=OFF -DKARMU_SANITIZE=OFF -DKARMU_UNITY=ON
cmake --build "$build" -j"$(nproc)" --target pcx_fuzz demo_fuzz
[ "${1:-}" = --build-only ] && exit 0

artifacts="$build/fuzz-artifacts"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$artifacts"
share=$(( (seconds + 1) / 2 ))

# fuzz TARGET SEEDS MAX_LEN: new inputs go to a scratch corpus; the committed seeds are only read.
# The fuzzer's own output goes to the scratch folder's TARGET.log.
fuzz() {
  local target="$1" seeds="$2" maxLen="$3"
  mkdir -p "$work/$target"
  "$build/tests/fuzz/$target" -max_total_time="$share" -max_len="$maxLen" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$artifacts/" "$work/$target" "$seeds" > "$work/$target.log" 2>&1
}

# Pictures up to 70000 bytes reach past the reader's 65535-byte block; demos of a few kilobytes
# hold every kind of line many times.
fuzz pcx_fuzz "$here/corpus" 70000 &
pcx=$!
fuzz demo_fuzz "$here/demo_corpus" 8192 &
demo=$!
failed=0
for run in "pcx_fuzz $pcx" "demo_fuzz $demo"; do
  set -- $run
  status=0
  wait "$2" || status=$?
  cat "$work/$1.log"
  if [ "$status" -ne 0 ]; then
    echo "$1: a fault was found (exit status $status); the input is in $artifacts" >&2
    failed=1
  else
    echo "$1: no fault in ${share} s"
  fi
done
exit "$failed"
