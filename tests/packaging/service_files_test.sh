#!/usr/bin/env bash
# service_files_test.sh QINGHE_SERVER MAN_DIR: packaging/server/ as installed. systemd-analyze
# verifies the unit (with ExecStart on the built QINGHE_SERVER and its man page from MAN_DIR) and
# rates its exposure; logrotate reads its file; the server starts from the shipped configuration
# file and from the same file with every example line taken in. Exit 77 (skipped) without
# systemd-analyze.
set -euo pipefail
server=$1
man_dir=$2
here=$(cd "$(dirname "$0")" && pwd)
files="$here/../../packaging/server"
command -v systemd-analyze > /dev/null || { echo "skipped: systemd-analyze is not installed"; exit 77; }
work=$(mktemp -d)
server_pid=""
cleanup() {
  [ -n "$server_pid" ] && kill "$server_pid" 2> /dev/null || true
  wait 2> /dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*"
  exit 1
}

# The unit, run on the built binary: every directive known, the binary and the man page there.
grep -q '^ExecStart=/usr/bin/qinghe-server serve --config /etc/qinghe/qinghe-server.conf$' \
  "$files/qinghe-server.service" || fail "ExecStart is not the installed program on the installed file"
sed "s|^ExecStart=/usr/bin/qinghe-server |ExecStart=$server |" "$files/qinghe-server.service" \
  > "$work/qinghe-server.service"
[ -f "$man_dir/man1/qinghe-server.1.gz" ] || fail "no man page in $man_dir"
# It warns of an unknown directive and exits 0: any output is a problem.
MANPATH="$man_dir" systemd-analyze verify "$work/qinghe-server.service" > "$work/verify" 2>&1 ||
  { cat "$work/verify"; fail "systemd-analyze verify refuses the unit"; }
[ -s "$work/verify" ] && { cat "$work/verify"; fail "systemd-analyze verify found problems"; }
# An overall exposure of 1.5 at most (systemd's scale of 0 to 10; "OK" up to 3.9).
systemd-analyze security --offline=yes --threshold=15 "$work/qinghe-server.service" \
  > "$work/security" || { cat "$work/security"; fail "the unit's exposure is above 1.5"; }
grep "Overall exposure" "$work/security"

# The logrotate file.
if command -v logrotate > /dev/null; then
  logrotate --debug --state "$work/logrotate.state" "$files/qinghe-server.logrotate" \
    > "$work/logrotate" 2>&1 || { cat "$work/logrotate"; fail "logrotate refuses its file"; }
  grep -q "error" "$work/logrotate" && { cat "$work/logrotate"; fail "logrotate reports an error"; }
else
  echo "logrotate is not installed: its file is not checked"
fi

# The configuration file starts the server (the test's data folder and port win over it), as is
# and with each example taken in but the PostgreSQL database.
start() {
  "$server" serve --config "$1" --data "$work/data" --database "sqlite:$work/data/q.db" \
    --port 0 > "$work/out" 2>&1 &
  server_pid=$!
  for _ in $(seq 100); do
    grep -q "listening on" "$work/out" && break
    kill -0 "$server_pid" 2> /dev/null || break
    sleep 0.1
  done
  grep -q "listening on" "$work/out" || fail "the server did not start from $1: $(cat "$work/out")"
  kill "$server_pid"
  wait "$server_pid" || true
  server_pid=""
}
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0}
start "$files/qinghe-server.conf"
sed -E 's/^# ([a-z-]+ = )/\1/' "$files/qinghe-server.conf" | grep -v '^database = ' \
  > "$work/examples.conf"
[ "$(grep -cE '^[a-z-]+ = ' "$work/examples.conf")" -ge 20 ] || fail "the examples were not taken in"
start "$work/examples.conf"
echo "the unit, the logrotate file and the configuration file are sound"
