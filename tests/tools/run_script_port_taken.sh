#!/usr/bin/env bash
# tools/run.sh refuses to start when its port already answers, instead of running the app
# against whatever listens there. usage: run_script_port_taken.sh BIN_DIR
set -euo pipefail
bin=$1
here=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
listener=""
cleanup() {
  [ -n "$listener" ] && kill "$listener" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# Something else takes a free port first.
python3 -c '
import socket, sys, time
s = socket.socket()
s.bind(("127.0.0.1", 0))
s.listen(8)
print(s.getsockname()[1], flush=True)
time.sleep(120)
' > "$work/port" &
listener=$!
for _ in $(seq 1 100); do
  [ -s "$work/port" ] && break
  sleep 0.05
done
port=$(cat "$work/port")

status=0
env -u DISPLAY -u WAYLAND_DISPLAY QINGHE_BIN="$bin" QINGHE_PORT="$port" \
  "$here/tools/run.sh" > "$work/out" 2> "$work/err" || status=$?
if [ "$status" -ne 1 ]; then
  echo "expected exit 1, got $status" >&2
  cat "$work/out" "$work/err" >&2
  exit 1
fi
if ! grep -q "port $port is already in use" "$work/err"; then
  echo "no clear message:" >&2
  cat "$work/err" >&2
  exit 1
fi
if grep -q "step " "$work/err"; then
  echo "the app ran against the other listener:" >&2
  cat "$work/err" >&2
  exit 1
fi
