#!/usr/bin/env bash
# Builds the PCX reader's fuzz target with clang (libFuzzer and AddressSanitizer, the libraries
# instrumented for coverage) and runs it for a bounded time from the seed corpus in corpus/.
# Exits non-zero when the build fails or the fuzzer finds a fault; the failing input is kept in
# the build folder's fuzz-artifacts/.
#
#   KARMU_FUZZ_BUILD    build folder (default: <repository>/build-fuzz)
#   KARMU_FUZZ_SECONDS  fuzzing time in seconds (default: 60)
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../.." && pwd)"
build="${KARMU_FUZZ_BUILD:-$root/build-fuzz}"
seconds="${KARMU_FUZZ_SECONDS:-60}"

cmake -S "$root" -B "$build" \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_CXX_FLAGS="-O1 -g -fno-omit-frame-pointer -fsanitize=address,fuzzer-no-link" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address" \
  -DKARMU_FUZZ=ON -DKARMU_WINDOW=OFF -DKARMU_ASSETS=OFF -DKARMU_BENCH=OFF -DKARMU_SANITIZE=OFF
cmake --build "$build" -j"$(nproc)" --target pcx_fuzz

artifacts="$build/fuzz-artifacts"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$artifacts"

# New inputs go to a scratch corpus; the committed seeds are only read. Inputs up to 70000 bytes
# reach past the reader's 65535-byte block.
status=0
"$build/tests/fuzz/pcx_fuzz" -max_total_time="$seconds" -max_len=70000 -timeout=10 -rss_limit_mb=2048 \
  -print_final_stats=1 -artifact_prefix="$artifacts/" "$work" "$here/corpus" || status=$?
if [ "$status" -ne 0 ]; then
  echo "pcx_fuzz: a fault was found (exit status $status); the input is in $artifacts" >&2
  exit "$status"
fi
echo "pcx_fuzz: no fault in ${seconds} s"
