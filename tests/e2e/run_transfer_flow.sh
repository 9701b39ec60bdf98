#!/usr/bin/env bash
# Runs a headless qinghe flow on two devices against one fresh qinghe-server with the demo
# data: the part before the line "# new phone" on the device e2e-old, then the rest on the
# device e2e-new, with "{{code}}" in it replaced by the transfer code that the first part
# showed and "{{code_lower}}" by the same in lower case (read from its tree dump named by the line "# code shown in DUMP"). Both parts write
# their screenshots and dumps into OUT_DIR.
# usage: run_transfer_flow.sh QINGHE QINGHE_SERVER FLOW OUT_DIR
set -euo pipefail
qinghe=$1 server=$2 flow=$3 out=$4

work=$(mktemp -d)
server_pid=""
cleanup() {
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

marker=$(grep -n '^# new phone' "$flow" | head -1 || true)
[ -n "$marker" ] || { echo "run_transfer_flow.sh: $flow has no '# new phone' line" >&2; exit 1; }
dump=$(sed -n 's/^# code shown in \([^ ]*\)$/\1/p' "$flow" | head -1)
[ -n "$dump" ] || { echo "run_transfer_flow.sh: $flow has no '# code shown in DUMP' line" >&2; exit 1; }
line=${marker%%:*}
head -n "$((line - 1))" "$flow" > "$work/old.yaml"
tail -n "+$((line + 1))" "$flow" > "$work/new.template.yaml"

. "$(dirname "$0")/demo_server.sh"
start_demo_server "$work"

run_part() {
  "$qinghe" --headless --flow "$1" --out "$out" --device-id "$2" \
    --temp-dir "$work/tmp-$2" --backend "$base/v1/" --geocoder "$base/" \
    --youtube "$base/youtube/v3/" --thumbnails "$base/vi/"
}

rm -rf "$out"
run_part "$work/old.yaml" e2e-old

# The code is the text of four and four characters of the code alphabet.
code=$(python3 - "$out/$dump.json" <<'PY'
import json, re, sys
texts = [t["text"] for t in json.load(open(sys.argv[1], encoding="utf-8"))["texts"]]
codes = [t for t in texts if re.fullmatch(r"[2-9A-HJKMNP-Z]{4} [2-9A-HJKMNP-Z]{4}", t)]
if len(codes) != 1:
    sys.exit(f"run_transfer_flow.sh: no single code among {texts}")
print(codes[0])
PY
)
lower=$(printf '%s' "$code" | tr 'A-Z' 'a-z')
sed -e "s/{{code}}/$code/g" -e "s/{{code_lower}}/$lower/g" "$work/new.template.yaml" > "$work/new.yaml"
run_part "$work/new.yaml" e2e-new
echo "run_transfer_flow.sh: $(ls "$out"/*.png | wc -l) screenshots in $out (code $code)"
