#!/usr/bin/env bash
# A throw-away PostgreSQL cluster for the server tests.
#   start DIR  initdb in a new folder under $TMPDIR (/tmp), start it on 127.0.0.1 at a free port,
#              write its URL to DIR/url and the folder's path to DIR/cluster
#   stop DIR   stop the cluster fast and remove its folder and DIR
# Run as root, the cluster runs as the unprivileged user postgres (or nobody), which owns its
# folder; DIR may then be anywhere root can write, even where that user cannot look.
set -euo pipefail

die() { echo "pg_test_cluster: $*" >&2; exit 1; }
[ $# -eq 2 ] && { [ "$1" = start ] || [ "$1" = stop ]; } || die "usage: $0 start|stop DIR"
dir=$(realpath -m "$2")

bin=""
if command -v pg_config > /dev/null && [ -x "$(pg_config --bindir)/initdb" ]; then
  bin=$(pg_config --bindir)
else
  bin=$(find /usr/lib/postgresql -maxdepth 2 -name bin 2> /dev/null | sort -V | tail -n 1)
fi
[ -n "$bin" ] && [ -x "$bin/initdb" ] || die "PostgreSQL's initdb not found (install postgresql)"

as_user=()
if [ "$(id -u)" -eq 0 ]; then
  user=postgres
  id -u "$user" > /dev/null 2>&1 || user=nobody
  as_user=(runuser -u "$user" --)
fi
pg() { "${as_user[@]}" "$@"; }

stop() {
  if [ -d "$dir" ] && [ -n "$(ls -A "$dir")" ] && [ ! -e "$dir/cluster" ] && [ ! -e "$dir/url" ]; then
    die "$dir is not a test cluster's folder; not removing it"
  fi
  local cluster
  cluster=$(cat "$dir/cluster" 2> /dev/null || true)
  if [[ $cluster == */qinghe-pg.* && -d $cluster ]]; then
    if [ -f "$cluster/data/postmaster.pid" ] &&
      pg "$bin/pg_ctl" status -D "$cluster/data" > /dev/null 2>&1; then
      if ! pg "$bin/pg_ctl" stop -D "$cluster/data" -m fast -w -t 30 > /dev/null; then
        echo "pg_test_cluster: killing the cluster in $cluster" >&2
        kill -KILL "$(head -n 1 "$cluster/data/postmaster.pid")" 2> /dev/null || true
      fi
    fi
    rm -rf "$cluster"
  fi
  rm -rf "$dir"
}

if [ "$1" = stop ]; then
  stop
  exit 0
fi

stop # a cluster left by an interrupted run
mkdir -p "$dir"
cluster=$(mktemp -d "${TMPDIR:-/tmp}/qinghe-pg.XXXXXX")
echo "$cluster" > "$dir/cluster"
chmod 755 "$cluster"
[ ${#as_user[@]} -eq 0 ] || chown "$user:" "$cluster"
data=$cluster/data
pg test -w "$cluster" || die "$cluster is not writable by ${user:-$(id -un)}"
# The socket's path (CLUSTER/.s.PGSQL.PORT) must fit in 107 bytes.
[ ${#cluster} -le 90 ] || die "$cluster is too long a path for the cluster's socket"
pg "$bin/initdb" -D "$data" -U postgres -A trust --locale=C --encoding=UTF8 > "$dir/initdb.log" 2>&1 ||
  die "initdb failed: $(tail -n 5 "$dir/initdb.log")"
pg tee -a "$data/postgresql.conf" > /dev/null <<CONF
listen_addresses = '127.0.0.1'
unix_socket_directories = '$cluster'
fsync = off
full_page_writes = off
synchronous_commit = off
max_connections = 200
shared_buffers = 32MB
CONF

# The port is free when chosen; another process may take it before the server binds, so retry.
for _ in 1 2 3 4 5; do
  port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
  pg rm -f "$cluster/server.log"
  if pg "$bin/pg_ctl" start -D "$data" -l "$cluster/server.log" -w -t 60 -o "-p $port" > /dev/null 2>&1; then
    url="postgresql://postgres@127.0.0.1:$port/postgres"
    echo "$url" > "$dir/url"
    echo "$url"
    exit 0
  fi
  grep -q 'could not bind' "$cluster/server.log" 2> /dev/null || break
done
die "the server did not start: $(tail -n 5 "$cluster/server.log" 2> /dev/null)"
