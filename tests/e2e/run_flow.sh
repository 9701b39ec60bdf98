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

. "$(dirname "$0")/demo_server.sh"
start_demo_server "$work"

rm -rf "$out"
"$qinghe" --headless --flow "$flow" --out "$out" --device-id e2e-device \
  --temp-dir "$work/tmp" --backend "$base/v1/" --geocoder "$base/" \
  --youtube "$base/youtube/v3/" --thumbnails "$base/vi/" "$@"

# FLOW's own checks of its tree dumps, when it has them: FLOW without ".yaml" + "_check.py".
check=${flow%.yaml}_check.py
if [ -f "$check" ]; then python3 "$check" "$out"; fi
echo "run_flow.sh: $(ls "$out"/*.png 2>/dev/null | wc -l) screenshots in $out"
