#!/usr/bin/env bash
# Load test of the store lists: a synthetic database, the server with a few worker threads,
# each list query for a fixed time over keep-alive connections (wrk), and nginx serving each
# answer's exact bytes as a static file in the same run, for comparison.
#
# usage: bench/server_load.sh [BUILD_DIR]         (default build/release)
# environment: STORES (100000), DURATION seconds per query (5), CONNECTIONS (64), THREADS (2),
#   WRK_THREADS (4), CASES (a regular expression on the case names, default every case),
#   CACHE (folder of the generated databases, default ${TMPDIR:-/tmp}/qinghe-load),
#   SERVER (the server binary, default BUILD_DIR/cmd/qinghe-server),
#   SERVER_CPUS and WRK_CPUS (taskset CPU lists: the server and nginx share the first, wrk
#   runs on the second; unset, nothing is pinned),
#   DATABASE (sqlite, or postgres: the synthetic database copied into a throw-away PostgreSQL
#   cluster of tools/pg_test_cluster.sh, which the server then uses)
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build/release}
server=${SERVER:-$build/cmd/qinghe-server}
generator=$build/bench/qinghe-bench-db
stores=${STORES:-100000}
duration=${DURATION:-5}
connections=${CONNECTIONS:-64}
threads=${THREADS:-2}
wrk_threads=${WRK_THREADS:-4}
cases=${CASES:-.}
database=${DATABASE:-sqlite}
cache=${CACHE:-${TMPDIR:-/tmp}/qinghe-load}
pin_server=()
pin_wrk=()
[[ -n ${SERVER_CPUS:-} ]] && pin_server=(taskset -c "$SERVER_CPUS")
[[ -n ${WRK_CPUS:-} ]] && pin_wrk=(taskset -c "$WRK_CPUS")

for tool in wrk nginx python3 curl; do
  command -v "$tool" > /dev/null || { echo "server_load.sh: $tool is missing" >&2; exit 2; }
done
[[ -x $server && -x $generator ]] || { echo "server_load.sh: build $build first" >&2; exit 2; }

work=$(mktemp -d)
server_pid=
nginx_pid=
cleanup() {
  [[ -n $server_pid ]] && kill "$server_pid" 2> /dev/null && wait "$server_pid" 2> /dev/null
  [[ -n $nginx_pid ]] && kill "$nginx_pid" 2> /dev/null && wait "$nginx_pid" 2> /dev/null
  [[ $database == postgres ]] && "$here/../tools/pg_test_cluster.sh" stop "$work/pg"
  rm -rf "$work"
}
trap cleanup EXIT

# The database is generated once per size and copied for each run, so runs start alike.
mkdir -p "$cache"
db=$cache/stores-$stores.db
if [[ ! -f $db || $generator -nt $db ]]; then
  rm -f "$db"
  echo "generating $stores stores into $db" >&2
  "$generator" "$db.part" "$stores" > /dev/null
  mv "$db.part" "$db"
fi
mkdir -p "$work/data" "$work/www"
case $database in
  sqlite)
    cp "$db" "$work/data/qinghe.db"
    url=sqlite:$work/data/qinghe.db
    ;;
  postgres)
    cluster=$("$here/../tools/pg_test_cluster.sh" start "$work/pg")
    psql -q "$cluster" -c 'CREATE DATABASE load_test'
    url=${cluster%/postgres}/load_test
    "$server" admin copy --from "sqlite:$db" --to "$url" >&2
    ;;
  *)
    echo "server_load.sh: DATABASE must be sqlite or postgres, not $database" >&2
    exit 2
    ;;
esac

# Every connection comes from one address here.
limits=()
# (The help is read whole first: grep -q leaving early would fail the pipeline under pipefail.)
if [[ $("$server" serve --help 2>&1) == *--max-connections-per-client* ]]; then
  limits=(--max-connections-per-client $((connections * 2)))
fi
started=$(date +%s.%N)
"${pin_server[@]}" "$server" serve --port 0 --threads "$threads" --quiet "${limits[@]}" \
  --data "$work/data" --database "$url" > "$work/server.out" 2>&1 &
server_pid=$!
for _ in $(seq 600); do
  grep -q listening "$work/server.out" && break
  sleep 0.05
done
port=$(sed -n 's|.*listening on http://127.0.0.1:\([0-9]*\)/v1/.*|\1|p' "$work/server.out")
[[ -n $port ]] || { cat "$work/server.out" >&2; exit 1; }
ready=$(python3 -c "print(round(($(date +%s.%N) - $started) * 1000))")
# The first list request loads the store lists into memory.
started=$(date +%s.%N)
curl -s -o /dev/null -X POST -H 'Content-Type: application/json' \
  -d '{"name":"台北市","lat2":"25.0418","lon2":"121.5437","typename":""}' \
  "http://127.0.0.1:$port/v1/meal/test/countyallDistance?User=load-test"
first=$(python3 -c "print(round(($(date +%s.%N) - $started) * 1000))")

nginx_port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
chmod 755 "$work" "$work/www"
cat > "$work/nginx.conf" << EOF
worker_processes 2;
pid $work/nginx.pid;
daemon off;
error_log $work/nginx-error.log;
events { worker_connections 1024; }
http {
  access_log off;
  sendfile on;
  tcp_nopush on;
  keepalive_requests 100000000;
  keepalive_timeout 60s;
  open_file_cache max=64;
  default_type application/json;
  client_body_temp_path $work/nginx-body;
  proxy_temp_path $work/nginx-proxy;
  fastcgi_temp_path $work/nginx-fastcgi;
  server { listen 127.0.0.1:$nginx_port; root $work/www; }
}
EOF
"${pin_server[@]}" nginx -p "$work" -c "$work/nginx.conf" -e "$work/nginx-error.log" &
nginx_pid=$!

# name | path under /v1/ | JSON body | page (1 is the first)
here_lat=25.0418
here_lon=121.5437
all_cases=$(cat << EOF
nearby/all/distance/p1|meal/test/countyallDistance|{"name":"台北市","lat2":"$here_lat","lon2":"$here_lon","typename":"","sort":"1"}|1
nearby/all/distance/p10|meal/test/countyallDistance|{"name":"台北市","lat2":"$here_lat","lon2":"$here_lon","typename":"","sort":"1"}|10
nearby/全素/distance/p1|meal/test/countyallDistance|{"name":"台北市","lat2":"$here_lat","lon2":"$here_lon","typename":"全素","sort":"1"}|1
nearby/全素/distance/p10|meal/test/countyallDistance|{"name":"台北市","lat2":"$here_lat","lon2":"$here_lon","typename":"全素","sort":"1"}|10
nearby/all/rating/p1|meal/test/countyallDistance|{"name":"台北市","lat2":"$here_lat","lon2":"$here_lon","typename":"","sort":"2"}|1
nearby/all/rating/p10|meal/test/countyallDistance|{"name":"台北市","lat2":"$here_lat","lon2":"$here_lon","typename":"","sort":"2"}|10
nearby/全素/rating/p1|meal/test/countyallDistance|{"name":"台北市","lat2":"$here_lat","lon2":"$here_lon","typename":"全素","sort":"2"}|1
nearby/全素/rating/p10|meal/test/countyallDistance|{"name":"台北市","lat2":"$here_lat","lon2":"$here_lon","typename":"全素","sort":"2"}|10
area/county/all/p1|meal/test/countyall|{"name":"台北市","kind":"1","type":""}|1
area/county/all/p10|meal/test/countyall|{"name":"台北市","kind":"1","type":""}|10
area/county/全素/p1|meal/test/countyall|{"name":"台北市","kind":"1","type":"全素"}|1
area/county/全素/p10|meal/test/countyall|{"name":"台北市","kind":"1","type":"全素"}|10
area/town/all/p1|meal/test/countyall|{"name":"台北市,大安區","kind":"2","type":""}|1
search/菩提/p1|meal/test/storesall|{"name":"菩提","lat2":"$here_lat","lon2":"$here_lon"}|1
search/菩提/p10|meal/test/storesall|{"name":"菩提","lat2":"$here_lat","lon2":"$here_lon"}|10
search/素食/p1|meal/test/storesall|{"name":"素食","lat2":"$here_lat","lon2":"$here_lon"}|1
search/素食/p10|meal/test/storesall|{"name":"素食","lat2":"$here_lat","lon2":"$here_lon"}|10
EOF
)

# Fetches page `page` of a case; prints the target of that page's request on line 1 and saves
# its answer in the file named by $3.
page_target() {
  python3 - "$port" "$1" "$2" "$3" "$4" << 'EOF'
import json, sys, urllib.parse, urllib.request
port, path, body, page, out = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4]), sys.argv[5]
base = "/v1/" + path + "?User=load-test"
target = base
for n in range(page):
    req = urllib.request.Request("http://127.0.0.1:%s%s" % (port, target), data=body.encode(),
                                 headers={"Content-Type": "application/json"}, method="POST")
    answer = urllib.request.urlopen(req).read()
    if n + 1 == page:
        break
    token = json.loads(answer)["nextPageToken"]
    if not token:
        sys.exit("%s has fewer than %d pages" % (path, page))
    target = base + "&pageToken=" + urllib.parse.quote(token, safe="")
open(out, "wb").write(answer)
print(target)
EOF
}

# Runs wrk; prints "requests/s p50_ms p99_ms errors".
run_wrk() {
  local out
  out=$("${pin_wrk[@]}" wrk -t"$wrk_threads" -c"$connections" -d"${duration}s" --timeout 30s --latency "$@")
  python3 - "$out" << 'EOF'
import re, sys
text = sys.argv[1]
def ms(label):
    m = re.search(r"^\s*%s\s+([\d.]+)(us|ms|s)\s*$" % label, text, re.M)
    if not m:
        return float("nan")
    return float(m.group(1)) * {"us": 0.001, "ms": 1, "s": 1000}[m.group(2)]
rps = float(re.search(r"Requests/sec:\s+([\d.]+)", text).group(1))
bad = re.search(r"Non-2xx or 3xx responses:\s+(\d+)", text)
errors = re.search(r"Socket errors:.*", text)
print("%.0f %.3f %.3f %s" % (rps, ms("50%"), ms("99%"),
                             (bad.group(1) if bad else "0") + ("/" + errors.group(0) if errors else "")))
EOF
}

echo "database $database, stores $stores, server threads $threads, connections $connections, ${duration}s per query," \
  "wrk threads $wrk_threads; server ready in ${ready} ms, first list answered in ${first} ms"
# Prints one row of the table; the case names hold Chinese characters, two columns wide each.
row() {
  python3 - "$@" << 'EOF'
import sys, unicodedata
def pad(text, width):
    cols = sum(2 if unicodedata.east_asian_width(c) in "WF" else 1 for c in text)
    return text + " " * max(0, width - cols)
print(pad(sys.argv[1], 26) + " %7s | %9s %8s %8s | %9s %8s | %6s" % tuple(sys.argv[2:]))
EOF
}
row case bytes "req/s" "p50 ms" "p99 ms" "nginx r/s" "p99 ms" ratio
n=0
while IFS='|' read -r name path body page; do
  [[ $name =~ $cases ]] || continue
  n=$((n + 1))
  file=$work/www/case$n.json
  target=$(page_target "$path" "$body" "$page" "$file")
  printf 'wrk.method = "POST"\nwrk.body = [==[%s]==]\nwrk.headers["Content-Type"] = "application/json"\n' \
    "$body" > "$work/case$n.lua"
  read -r rps p50 p99 errors < <(run_wrk -s "$work/case$n.lua" "http://127.0.0.1:$port$target")
  read -r nrps _ np99 nerrors < <(run_wrk "http://127.0.0.1:$nginx_port/case$n.json")
  [[ $errors == 0 && $nerrors == 0 ]] || echo "  errors: server $errors, nginx $nerrors" >&2
  row "$name" "$(stat -c %s "$file")" "$rps" "$p50" "$p99" "$nrps" "$np99" \
    "$(python3 -c "print('%.1f%%' % (100 * $rps / $nrps))")"
done <<< "$all_cases"
grep -E '^Vm(RSS|HWM)' "/proc/$server_pid/status" | tr -s ' \t' ' ' | paste -sd ' ' |
  sed 's/^/server memory: /'
