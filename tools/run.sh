#!/usr/bin/env bash
# make run: starts qinghe-server with the demo data on 127.0.0.1:8818 (data under out/data),
# waits until it answers, then starts the app window connected to it; closing the window stops
# the server. Without a display the app runs the demo tour headless and prints its screenshots.
# It prints the web app's address when the web build is there. QINGHE_BIN (default
# build/release/cmd), QINGHE_PORT (default 8818) and QINGHE_ADDRESS (default 127.0.0.1; 0.0.0.0
# also serves the phones of this network) override the defaults.
set -euo pipefail
cd "$(dirname "$0")/.."

bin=${QINGHE_BIN:-build/release/cmd}
address=${QINGHE_ADDRESS:-127.0.0.1}
host=127.0.0.1
port=${QINGHE_PORT:-8818}
base="http://$host:$port"

for program in "$bin/qinghe-server" "$bin/qinghe"; do
  if [ ! -x "$program" ]; then
    echo "run.sh: $program is missing; run 'make build' first" >&2
    exit 1
  fi
done

# Another program on the port would answer in the server's place.
if (exec 3<>"/dev/tcp/$host/$port") 2>/dev/null; then
  echo "run.sh: port $port is already in use; stop what listens there, or set QINGHE_PORT" >&2
  exit 1
fi

mkdir -p out/data
"$bin/qinghe-server" serve --address "$address" --port "$port" --data out/data \
  --dev-services --seed-demo-if-empty --quiet &
server=$!
stop_server() {
  kill "$server" 2>/dev/null || true
  wait "$server" 2>/dev/null || true
}
trap stop_server EXIT
trap 'exit 130' INT TERM

# Waits up to 30 s for the server to take connections (the first start loads the demo data).
answered=no
for _ in $(seq 1 300); do
  if ! kill -0 "$server" 2>/dev/null; then
    echo "run.sh: qinghe-server stopped; is port $port already taken?" >&2
    exit 1
  fi
  if (exec 3<>"/dev/tcp/$host/$port") 2>/dev/null; then
    answered=yes
    break
  fi
  sleep 0.1
done
if [ "$answered" != yes ]; then
  echo "run.sh: qinghe-server did not answer on $base" >&2
  exit 1
fi

if [ -f build/web/webapp/index.html ]; then
  echo "run.sh: the web app is at $base/app/"
  if [ "$address" = 0.0.0.0 ]; then
    for lan in $(hostname -I 2>/dev/null); do
      case "$lan" in *:*) continue ;; esac
      echo "run.sh: on a phone of this network: http://$lan:$port/app/"
    done
  else
    echo "run.sh: to open it on a phone of this network: QINGHE_ADDRESS=0.0.0.0 make run"
  fi
fi

services=(--backend "$base/v1/" --geocoder "$base/" --youtube "$base/youtube/v3/"
  --thumbnails "$base/vi/")

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  "$bin/qinghe" "${services[@]}" --location 22.666634,120.304028
else
  rm -rf out/tour
  status=0
  "$bin/qinghe" --headless --flow tools/tour.yaml --out out/tour "${services[@]}" || status=$?
  shopt -s nullglob
  for shot in out/tour/*.png; do
    echo "$shot"
  done
  exit "$status"
fi
