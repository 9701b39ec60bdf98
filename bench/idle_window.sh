#!/usr/bin/env bash
# Measures the app window at rest: starts qinghe-server with the demo data on a free port and
# the app in a window of its own Xvfb, lets it settle on its first screen, then prints the
# CPU the app used over the sampling period (percent of one core), its resident memory and
# its thread count. usage: idle_window.sh [BIN_DIR] [SETTLE_S] [SAMPLE_S]
# (defaults: build/release/cmd, 10, 20).
set -euo pipefail
cd "$(dirname "$0")/.."
bin=${1:-build/release/cmd}
settle=${2:-10}
sample=${3:-20}

for program in "$bin/qinghe-server" "$bin/qinghe"; do
  [ -x "$program" ] || { echo "idle_window.sh: $program is missing" >&2; exit 1; }
done
command -v xvfb-run >/dev/null || { echo "idle_window.sh: xvfb-run is missing" >&2; exit 1; }

port=
for candidate in $(seq 18900 18999); do
  if ! (exec 3<>"/dev/tcp/127.0.0.1/$candidate") 2>/dev/null; then
    port=$candidate
    break
  fi
done
[ -n "$port" ] || { echo "idle_window.sh: no free port" >&2; exit 1; }

work=$(mktemp -d)
server=
app=
pid=
# The app goes first: xvfb-run then stops its X server as it returns (killing xvfb-run
# itself would leave both running).
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null || true
  [ -n "$app" ] && { wait "$app" 2>/dev/null || true; }
  [ -n "$server" ] && kill "$server" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

"$bin/qinghe-server" serve --address 127.0.0.1 --port "$port" --data "$work/data" \
  --dev-services --seed-demo-if-empty --quiet &
server=$!
for _ in $(seq 1 300); do
  (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break
  sleep 0.1
done

base="http://127.0.0.1:$port"
xvfb-run -a -s "-screen 0 1024x1024x24" "$bin/qinghe" --backend "$base/v1/" \
  --geocoder "$base/" --youtube "$base/youtube/v3/" --thumbnails "$base/vi/" \
  --location 22.666634,120.304028 --temp-dir "$work/temp" &
app=$!

# The app is the qinghe process below xvfb-run.
for _ in $(seq 1 100); do
  pid=$(pgrep -P "$app" -x qinghe || true)
  [ -n "$pid" ] && break
  sleep 0.1
done
[ -n "$pid" ] || { echo "idle_window.sh: the app did not start" >&2; exit 1; }
sleep "$settle"

ticks() { awk '{print $14 + $15}' "/proc/$pid/stat"; }
hz=$(getconf CLK_TCK)
before=$(ticks)
sleep "$sample"
after=$(ticks)
rss=$(awk '/^VmRSS/ {print $2}' "/proc/$pid/status")
threads=$(awk '/^Threads/ {print $2}' "/proc/$pid/status")
awk -v t=$((after - before)) -v hz="$hz" -v s="$sample" -v rss="$rss" -v th="$threads" \
  'BEGIN { printf "cpu %.2f %% of a core over %d s, rss %.1f MB, threads %d\n", 100 * t / hz / s, s, rss / 1024, th }'
