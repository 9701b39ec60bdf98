#!/usr/bin/env bash
# A throw-away PostgreSQL cluster for the server tests.
#   start DIR  initdb in a new folder under $TMPDIR (/tmp), start it on 127.0.0.1 at a free port,
#              write its URL to DIR/url and the folder's path to DIR/cluster
#   start DIR --standby
#              the same primary (synchronous_commit = remote_apply, with fsync) and a streaming
#              standby made by pg_basebackup -R on a replication slot, the one synchronous
#              standby, at another free port; DIR/url names both hosts with
#              target_session_attrs=read-write, DIR/primary-url and DIR/standby-url each one
#   stop-primary DIR  stop the primary at once (immediate: no shutdown checkpoint, as a crash)
#   promote DIR       promote the standby and wait until it takes writes
#   stop-standby DIR  stop the standby at once
#   stop DIR   stop the cluster (both servers) fast and remove its folder and DIR
# Run as root, the cluster runs as the unprivileged user postgres (or nobody), which owns its
# folder; DIR may then be anywhere root can write, even where that user cannot look.
set -euo pipefail

die() { echo "pg_test_cluster: $*" >&2; exit 1; }
usage="usage: $0 start DIR [--standby] | stop DIR | stop-primary DIR | promote DIR | stop-standby DIR"
standby=false
case "$#:$1:${3:-}" in
  2:start: | 2:stop: | 2:stop-primary: | 2:promote: | 2:stop-standby:) ;;
  3:start:--standby) standby=true ;;
  *) die "$usage" ;;
esac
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

# A free port on 127.0.0.1 when asked; another process may take it before the server binds.
free_port() {
  python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

# Starts the server of data folder $1 on a free port, retrying when another process took the
# port first; prints the port.
start_server() {
  local data=$1 log=$2 port
  for _ in 1 2 3 4 5; do
    port=$(free_port)
    pg rm -f "$log"
    if pg "$bin/pg_ctl" start -D "$data" -l "$log" -w -t 60 -o "-p $port" > /dev/null 2>&1; then
      echo "$port"
      return 0
    fi
    grep -q 'could not bind' "$log" 2> /dev/null || break
  done
  die "the server in $data did not start: $(tail -n 5 "$log" 2> /dev/null)"
}

# Runs one SQL statement as postgres on the server at port $1; prints its unaligned result.
sql_at() {
  pg "$bin/psql" -X -A -t -q -h 127.0.0.1 -p "$1" -U postgres -d postgres -c "$2"
}

stop() {
  if [ -d "$dir" ] && [ -n "$(ls -A "$dir")" ] && [ ! -e "$dir/cluster" ] && [ ! -e "$dir/url" ]; then
    die "$dir is not a test cluster's folder; not removing it"
  fi
  local cluster
  cluster=$(cat "$dir/cluster" 2> /dev/null || true)
  if [[ $cluster == */qinghe-pg.* && -d $cluster ]]; then
    local data
    for data in "$cluster/data" "$cluster/standby"; do
      if [ -f "$data/postmaster.pid" ] && pg "$bin/pg_ctl" status -D "$data" > /dev/null 2>&1; then
        if ! pg "$bin/pg_ctl" stop -D "$data" -m fast -w -t 30 > /dev/null; then
          echo "pg_test_cluster: killing the server in $data" >&2
          kill -KILL "$(head -n 1 "$data/postmaster.pid")" 2> /dev/null || true
        fi
      fi
    done
    rm -rf "$cluster"
  fi
  rm -rf "$dir"
}

if [ "$1" = stop ]; then
  stop
  exit 0
fi

if [ "$1" = stop-primary ] || [ "$1" = promote ] || [ "$1" = stop-standby ]; then
  cluster=$(cat "$dir/cluster" 2> /dev/null) || die "$dir holds no test cluster"
  [[ $cluster == */qinghe-pg.* && -d $cluster/standby ]] || die "$dir holds no standby"
  if [ "$1" = stop-primary ]; then
    pg "$bin/pg_ctl" stop -D "$cluster/data" -m immediate -w -t 30 > /dev/null ||
      die "the primary did not stop"
  elif [ "$1" = stop-standby ]; then
    pg "$bin/pg_ctl" stop -D "$cluster/standby" -m immediate -w -t 30 > /dev/null ||
      die "the standby did not stop"
  else
    pg "$bin/pg_ctl" promote -D "$cluster/standby" -w -t 60 > /dev/null ||
      die "the standby was not promoted: $(tail -n 5 "$cluster/standby.log")"
  fi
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
max_connections = 200
shared_buffers = 32MB
CONF
if ! $standby; then
  pg tee -a "$data/postgresql.conf" > /dev/null <<CONF
fsync = off
full_page_writes = off
synchronous_commit = off
CONF
else
  # The standby is the one synchronous standby, and a commit returns once the standby has
  # applied it. It knows itself by its cluster_name (its walreceiver's application_name).
  pg tee -a "$data/postgresql.conf" > /dev/null <<CONF
synchronous_standby_names = 'qinghe_standby'
synchronous_commit = remote_apply
wal_keep_size = 64MB
CONF
fi

port=$(start_server "$data" "$cluster/server.log")
if ! $standby; then
  url="postgresql://postgres@127.0.0.1:$port/postgres"
  echo "$url" > "$dir/url"
  echo "$url"
  exit 0
fi

standby_data=$cluster/standby
pg "$bin/pg_basebackup" -h 127.0.0.1 -p "$port" -U postgres -D "$standby_data" -X stream -R \
  -C -S qinghe_standby > "$dir/basebackup.log" 2>&1 ||
  die "pg_basebackup failed: $(tail -n 5 "$dir/basebackup.log")"
# Promoted, it has no standby of its own: its commits must not wait for one.
pg tee -a "$standby_data/postgresql.conf" > /dev/null <<CONF
cluster_name = 'qinghe_standby'
synchronous_standby_names = ''
CONF
standby_port=$(start_server "$standby_data" "$cluster/standby.log")
# Ready when the primary streams to it synchronously.
for _ in $(seq 1 600); do
  state=$(sql_at "$port" "SELECT sync_state FROM pg_stat_replication
    WHERE application_name = 'qinghe_standby' AND state = 'streaming'" 2> /dev/null || true)
  [ "$state" = sync ] && break
  sleep 0.1
done
[ "$state" = sync ] || die "the standby does not stream synchronously: $(tail -n 5 "$cluster/standby.log")"
echo "postgresql://postgres@127.0.0.1:$port/postgres" > "$dir/primary-url"
echo "postgresql://postgres@127.0.0.1:$standby_port/postgres" > "$dir/standby-url"
url="postgresql://postgres@127.0.0.1:$port,127.0.0.1:$standby_port/postgres?target_session_attrs=read-write"
echo "$url" > "$dir/url"
echo "$url"
