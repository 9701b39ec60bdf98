#!/usr/bin/env bash
# Runs a headless qinghe flow in two parts against one fresh qinghe-server with the demo data:
# the part before the line "# operator: approve NAME", then `qinghe-server admin approve` on
# the proposal named NAME, then the rest of the flow in a new app with the same device. Both
# parts write their screenshots and dumps into OUT_DIR.
# usage: run_approval_flow.sh QINGHE QINGHE_SERVER FLOW OUT_DIR
set -euo pipefail
qinghe=$1 server=$2 flow=$3 out=$4

work=$(mktemp -d)
server_pid=""
cleanup() {
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

marker=$(grep -n '^# operator: approve ' "$flow" | head -1 || true)
[ -n "$marker" ] || { echo "run_approval_flow.sh: $flow has no '# operator: approve NAME' line" >&2; exit 1; }
line=${marker%%:*}
name=${marker#*# operator: approve }
head -n "$((line - 1))" "$flow" > "$work/before.yaml"
tail -n "+$((line + 1))" "$flow" > "$work/after.yaml"

. "$(dirname "$0")/demo_server.sh"
start_demo_server "$work"

run_part() {
  "$qinghe" --headless --flow "$1" --out "$out" --device-id e2e-device \
    --temp-dir "$work/tmp" --backend "$base/v1/" --geocoder "$base/" \
    --youtube "$base/youtube/v3/" --thumbnails "$base/vi/"
}

rm -rf "$out"
run_part "$work/before.yaml"

# The proposal's key leads its entry in the list of proposals awaiting review.
"$server" admin proposals --data "$work/data" > "$work/proposals.txt"
key=$(awk -v name="$name" 'index($0, name) && $1 != "" { print $1; exit }' "$work/proposals.txt")
[ -n "$key" ] || { echo "run_approval_flow.sh: no proposal named $name" >&2; cat "$work/proposals.txt" >&2; exit 1; }
"$server" admin approve "$key" --data "$work/data"

run_part "$work/after.yaml"
echo "run_approval_flow.sh: $(ls "$out"/*.png | wc -l) screenshots in $out"
