#!/usr/bin/env bash
# Runs a headless qinghe flow against a fresh qinghe-server with the demo data and the local
# stand-ins, then runs the flow's checks of the tree dumps it wrote.
# usage: run_flow.sh QINGHE QINGHE_SERVER FLOW OUT_DIR [QINGHE_OPTION...]
set -euo pipefail
qinghe=$1 server=$2 flow=$3 out=$4
shift 4

work=$(mktemp -d)
server_pid=""
cleanup() {
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# The output file exists before the server starts, so the wait below can read it at once.
: > "$work/server.out"
"$server" serve --address 127.0.0.1 --port 0 --data "$work/data" --dev-services \
  --seed-demo-if-empty --quiet > "$work/server.out" 2> "$work/server.err" &
server_pid=$!
base=""
for _ in $(seq 1 300); do
  base=$(sed -n 's#^qinghe-server listening on \(http://[^/]*\)/v1/$#\1#p' "$work/server.out")
  [ -n "$base" ] && break
  kill -0 "$server_pid" 2>/dev/null || { cat "$work/server.err" >&2; exit 1; }
  sleep 0.1
done
[ -n "$base" ] || { echo "run_flow.sh: the server did not start" >&2; exit 1; }

rm -rf "$out"
"$qinghe" --headless --flow "$flow" --out "$out" --device-id e2e-device \
  --temp-dir "$work/tmp" --backend "$base/v1/" --geocoder "$base/" \
  --youtube "$base/youtube/v3/" --thumbnails "$base/vi/" "$@"

# FLOW's own checks of its tree dumps, when it has them: FLOW without ".yaml" + "_check.py".
check=${flow%.yaml}_check.py
if [ -f "$check" ]; then python3 "$check" "$out"; fi
echo "run_flow.sh: $(ls "$out"/*.png 2>/dev/null | wc -l) screenshots in $out"
