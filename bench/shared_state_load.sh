#!/usr/bin/env bash
# What the state that server processes share on PostgreSQL costs a request: a favourite write
# (the per-device write limit) and the console's pages (the session), each for a fixed time over
# keep-alive connections (wrk), on a throw-away cluster (tools/pg_test_cluster.sh) with the demo
# data. Run it with the servers of two builds to compare them.
#
# usage: bench/shared_state_load.sh [BUILD_DIR]   (default build/release)
# environment: DURATION seconds per case (5), CONNECTIONS (16), THREADS (2), WRK_THREADS (2),
#   DEVICES (the favourite writes come from this many devices at random, 2000, so that none
#   reaches the write limit), SERVER (the server binary, default BUILD_DIR/cmd/qinghe-server)
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build/release}
server=${SERVER:-$build/cmd/qinghe-server}
duration=${DURATION:-5}
connections=${CONNECTIONS:-16}
threads=${THREADS:-2}
wrk_threads=${WRK_THREADS:-2}
devices=${DEVICES:-2000}

for tool in wrk python3 curl psql; do
  command -v "$tool" > /dev/null || { echo "shared_state_load.sh: $tool is missing" >&2; exit 2; }
done
[[ -x $server ]] || { echo "shared_state_load.sh: build $build first" >&2; exit 2; }

work=$(mktemp -d)
server_pid=
cleanup() {
  [[ -n $server_pid ]] && kill "$server_pid" 2> /dev/null && wait "$server_pid" 2> /dev/null
  "$here/../tools/pg_test_cluster.sh" stop "$work/pg" > /dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT

cluster=$("$here/../tools/pg_test_cluster.sh" start "$work/pg")
psql -q "$cluster" -c 'CREATE DATABASE shared_state'
url=${cluster%/postgres}/shared_state
mkdir -p "$work/data"
"$server" seed-demo --database "$url" --data "$work/data" > /dev/null
added=$("$server" admin --database "$url" --data "$work/data" add-operator bench)
one_time=$(sed -n 's/.*one-time password: \([^ ]*\).*/\1/p' <<< "$added")

"$server" serve --port 0 --threads "$threads" --quiet --data "$work/data" --database "$url" \
  --max-connections-per-client $((connections * 2)) > "$work/server.out" 2>&1 &
server_pid=$!
for _ in $(seq 600); do
  grep -q listening "$work/server.out" && break
  sleep 0.05
done
port=$(sed -n 's|.*listening on http://127.0.0.1:\([0-9]*\)/v1/.*|\1|p' "$work/server.out")
[[ -n $port ]] || { cat "$work/server.out" >&2; exit 1; }
base=http://127.0.0.1:$port

# Signs in with the one-time password and sets a password of its own.
cookie=$(curl -s -D - -o /dev/null -d "name=bench&password=$one_time" "$base/admin/login" |
  sed -n 's/^Set-Cookie: \(qh_console=[^;]*\).*/\1/p')
csrf=$(curl -s -H "Cookie: $cookie" "$base/admin/api/session" |
  python3 -c 'import json, sys; print(json.load(sys.stdin)["csrf"])')
curl -s -o /dev/null -H "Cookie: $cookie" -H "X-CSRF-Token: $csrf" \
  -d "current=$one_time&password=bench-password-123" "$base/admin/api/password"
store=$(curl -s -X POST -d '{"name":"台北市","kind":"1","type":""}' \
  "$base/v1/meal/test/countyall?User=bench" |
  python3 -c 'import json, sys; print(json.load(sys.stdin)["result"][0]["_key"])')

cat > "$work/favourite.lua" << EOF
wrk.method = "POST"
wrk.body = '{"type":"meal","to":"$store"}'
wrk.headers["Content-Type"] = "application/json"
request = function()
  return wrk.format(nil, "/v1/favorites/test/favorites?User=bench-" .. math.random($devices))
end
EOF

# Runs wrk; prints "requests/s p50_ms p99_ms non-2xx".
run_wrk() {
  local out
  out=$(wrk -t"$wrk_threads" -c"$connections" -d"${duration}s" --timeout 30s --latency "$@")
  python3 - "$out" << 'EOF'
import re, sys
text = sys.argv[1]
def ms(label):
    m = re.search(r"^\s*%s\s+([\d.]+)(us|ms|s)\s*$" % label, text, re.M)
    return float(m.group(1)) * {"us": 0.001, "ms": 1, "s": 1000}[m.group(2)] if m else float("nan")
rps = float(re.search(r"Requests/sec:\s+([\d.]+)", text).group(1))
bad = re.search(r"Non-2xx or 3xx responses:\s+(\d+)", text)
print("%.0f %.3f %.3f %s" % (rps, ms("50%"), ms("99%"), bad.group(1) if bad else "0"))
EOF
}

echo "server $server, threads $threads, connections $connections, ${duration}s per case"
printf '%-28s %10s %8s %8s %8s\n' case req/s p50_ms p99_ms non-2xx
printf '%-28s %10s %8s %8s %8s\n' "favourite write" \
  $(run_wrk -s "$work/favourite.lua" "$base/v1/favorites/test/favorites")
printf '%-28s %10s %8s %8s %8s\n' "console /admin/ (page)" \
  $(run_wrk -H "Cookie: $cookie" "$base/admin/")
printf '%-28s %10s %8s %8s %8s\n' "console /admin/api/session" \
  $(run_wrk -H "Cookie: $cookie" "$base/admin/api/session")
printf '%-28s %10s %8s %8s %8s\n' "console /admin/api/proposals" \
  $(run_wrk -H "Cookie: $cookie" "$base/admin/api/proposals")
