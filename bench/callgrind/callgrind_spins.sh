#!/bin/bash
# Instructions per spin of spin_bench's spins, counted by callgrind inside the spins only: unlike
# a timing, the count is the same on a busy machine.
# Usage: bench/callgrind/callgrind_spins.sh [BUILD_DIR] [SPINS]   (defaults: build, 300)
set -eu
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../../scripts/packages.sh"
ensure_packages "${BENCH_PACKAGES[@]}"
build=${1:-build}
spins=${2:-300}
program="$build/bench/spin_count"
[ -x "$program" ] || { echo "no $program: build the target spin_count" >&2; exit 1; }
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
valgrind --tool=callgrind --collect-atstart=no --toggle-collect='*run_spins*' \
  --callgrind-out-file="$out/cg" "$program" "$spins" >"$out/run" 2>"$out/log" || { cat "$out/log" >&2; exit 1; }
cat "$out/run"
awk -v n="$spins" '/^summary:/ { printf "%.0f instructions per spin\n", $2 / n }' "$out/cg"
