#!/usr/bin/env bash
# Runs a headless qinghe flow against a fresh qinghe-server with the demo data and the local
# stand-ins, then checks the tree dumps the flow wrote.
# usage: run_flow.sh QINGHE QINGHE_SERVER FLOW OUT_DIR
set -euo pipefail
qinghe=$1 server=$2 flow=$3 out=$4

work=$(mktemp -d)
server_pid=""
cleanup() {
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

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
  --youtube "$base/youtube/v3/" --thumbnails "$base/vi/"

# The discovery flow's dumps are checked here; other flows check themselves with assertVisible.
[ "$(basename "$flow")" = discovery.yaml ] && python3 - "$out" <<'PY'
import json, sys
out = sys.argv[1]
def tree(name):
    with open(f"{out}/{name}.json", encoding="utf-8") as f:
        return json.load(f)
scrolled = tree("02-scrolled")
names = [t["text"] for t in scrolled["texts"] if t["text"].startswith("示範")]
assert names, "no store card is visible after scrolling"
assert "示範清蓮蔬食坊（左營店）" not in names, "the list did not scroll"
menu = tree("05-menu")
assert menu["scene"] == "index" and menu["overlay"] == "menu", (menu["scene"], menu["overlay"])
assert menu["history"] == ["index"], menu["history"]
ended = tree("06-exit")
assert ended["platformLog"][-1] == "exit", ended["platformLog"]
assert "analytics init e2e-device" in ended["platformLog"], ended["platformLog"]
PY
echo "run_flow.sh: $(ls "$out"/*.png | wc -l) screenshots in $out"
