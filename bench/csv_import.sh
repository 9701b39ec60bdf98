#!/usr/bin/env bash
# Times `qinghe-server admin import` of a generated file of N stores into a fresh database and
# `admin export` of that database, each under /usr/bin/time -v (elapsed time and peak RSS), and
# checks that the export reads back to the same file.
# usage: csv_import.sh BUILD_DIR [N]   (BUILD_DIR e.g. build/release; N defaults to 100000)
set -euo pipefail
build=${1:?usage: csv_import.sh BUILD_DIR [N]}
count=${2:-100000}
server=$build/cmd/qinghe-server
generator=$build/bench/server_csv_bench
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$generator" --write-csv "$work/stores.csv" "$count"
echo "generated $count stores: $(stat -c %s "$work/stores.csv") bytes"

# Runs a command under /usr/bin/time -v and prints its elapsed time and peak RSS.
timed() {
  local label=$1
  shift
  /usr/bin/time -v -o "$work/time.txt" "$@" > "$work/out.txt"
  local elapsed rss
  elapsed=$(sed -n 's/.*Elapsed (wall clock) time (h:mm:ss or m:ss): //p' "$work/time.txt")
  rss=$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$work/time.txt")
  printf '%-8s %10s s   peak RSS %8s KiB\n' "$label" "$elapsed" "$rss"
}

place=(--database "sqlite:$work/data/qinghe.db" --data "$work/data")
timed import "$server" admin import "$work/stores.csv" "${place[@]}"
timed export "$server" admin export --output "$work/export.csv" "${place[@]}"
timed stdout "$server" admin export "${place[@]}"

# A second database from the export holds the same stores: its export is the same file.
again=(--database "sqlite:$work/again/qinghe.db" --data "$work/again")
"$server" admin import "$work/export.csv" "${again[@]}" > /dev/null
"$server" admin export --output "$work/export2.csv" "${again[@]}"
cmp "$work/export.csv" "$work/export2.csv"
echo "export of the re-imported database is the same file ($(stat -c %s "$work/export.csv") bytes)"
