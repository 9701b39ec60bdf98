#!/usr/bin/env bash
# Runs a benchmark binary briefly so that a broken benchmark fails the tests; the timings are
# not checked. usage: smoke.sh BINARY [FILTER]
set -euo pipefail
binary=$1
filter=${2:-.}
out=$(mktemp)
trap 'rm -f "$out"' EXIT
"$binary" --benchmark_min_time=0.001 --benchmark_filter="$filter" --benchmark_format=json > "$out"
if grep -q '"error_occurred": true' "$out"; then
  grep '"error_message"' "$out" >&2
  exit 1
fi
grep -q '"name"' "$out"
