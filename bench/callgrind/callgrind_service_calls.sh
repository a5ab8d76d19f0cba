#!/bin/bash
# Instructions per idle poll and per clock poll, counted by callgrind: the difference between
# runs of two lengths, divided by the difference in calls (the start-up drops out). Unlike a
# timing, the count is the same on a busy machine.
# Usage: bench/callgrind/callgrind_service_calls.sh [BUILD_DIR]   (default: build)
set -eu
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../../scripts/packages.sh"
ensure_packages "${BENCH_PACKAGES[@]}"
build=${1:-build}
program="$build/bench/service_call_count"
[ -x "$program" ] || { echo "no $program: build the target service_call_count" >&2; exit 1; }
short=200000
long=400000
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
instructions() {
  valgrind --tool=callgrind --callgrind-out-file="$out/cg" "$program" "$1" "$2" >/dev/null 2>"$out/log" ||
    { cat "$out/log" >&2; exit 1; }
  sed -n 's/^summary: *//p' "$out/cg"
}
for call in idle clock; do
  a=$(instructions "$call" $short)
  b=$(instructions "$call" $long)
  awk -v a="$a" -v b="$b" -v n=$((long - short)) -v call="$call" \
    'BEGIN { printf "%s: %.2f instructions per call\n", call, (b - a) / n }'
done
