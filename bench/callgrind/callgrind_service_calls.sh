#!/bin/sh
# Instructions per idle poll and per clock poll, counted by callgrind: the difference between
# runs of two lengths, divided by the difference in calls.
# Usage: bench/callgrind/callgrind_service_calls.sh [BUILD_DIR]   (default: build)
set -eu
build=${1:-build}
program="$build/bench/service_call_count"
[ -x "$program" ] || { echo "no $program: build the target service_call_count" >&2; exit 1; }
short=200000
long=400000
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
instructions() {
  valgrind --tool=callgrind --callgrind-out-file="$out/cg" "$program" "$1" "$2" >/dev/null 2>"$out/log"
  sed -n 's/^summary: *//p' "$out/cg"
}
for call in idle clock; do
  a=$(instructions "$call" $short)
  b=$(instructions "$call" $long)
  echo "$call: $(echo "scale=2; ($b - $a) / ($long - $short)" | bc) instructions per call"
done
