# Sourced by the flow scripts: start_demo_server WORK starts "$server" on a free port with the
# demo data and the stand-ins in WORK/data, and sets server_pid and base (http://HOST:PORT).
# The caller's EXIT trap stops it.
start_demo_server() {
  local work=$1 caller
  caller=$(basename "$0")
  # The output file exists before the server starts, so the wait below can read it at once.
  : > "$work/server.out"
  "$server" serve --address 127.0.0.1 --port 0 --data "$work/data" --dev-services \
    --seed-demo-if-empty --quiet > "$work/server.out" 2> "$work/server.err" &
  server_pid=$!
  base=""
  for _ in $(seq 1 300); do
    base=$(sed -n 's#^qinghe-server listening on \(http://[^/]*\)/v1/$#\1#p' "$work/server.out")
    [ -n "$base" ] && return 0
    kill -0 "$server_pid" 2>/dev/null || { cat "$work/server.err" >&2; exit 1; }
    sleep 0.1
  done
  echo "$caller: the server did not start" >&2
  exit 1
}
