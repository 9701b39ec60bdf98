#!/usr/bin/env bash
# Times `qinghe-server admin import` of a generated file of N stores into a fresh database and
# `admin export` of that database, each under /usr/bin/time -v (elapsed time and peak RSS), and
# checks that the export reads back to the same file. The databases are SQLite files, or with
# DATABASE=postgres databases on a throw-away cluster (tools/pg_test_cluster.sh) started for the
# run and stopped after it.
# usage: [DATABASE=sqlite|postgres] csv_import.sh BUILD_DIR [N]
#        (BUILD_DIR e.g. build/release; N defaults to 100000)
set -euo pipefail
build=${1:?usage: [DATABASE=sqlite|postgres] csv_import.sh BUILD_DIR [N]}
count=${2:-100000}
database=${DATABASE:-sqlite}
server=$build/cmd/qinghe-server
generator=$build/bench/server_csv_bench
cluster_script=$(dirname "$0")/../tools/pg_test_cluster.sh
work=$(mktemp -d)
cleanup() {
  if [ "$database" = postgres ]; then "$cluster_script" stop "$work/pg" > /dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

# The --database of the database `name`, made empty.
database_url() {
  local name=$1
  case $database in
    sqlite) echo "sqlite:$work/$name/qinghe.db" ;;
    postgres)
      psql -q "$cluster" -c "CREATE DATABASE $name" > /dev/null
      echo "${cluster%/*}/$name"
      ;;
  esac
}

case $database in
  sqlite) ;;
  postgres)
    chmod 755 "$work" # the cluster runs as another user
    cluster=$("$cluster_script" start "$work/pg")
    echo "PostgreSQL cluster at $cluster"
    ;;
  *)
    echo "DATABASE must be sqlite or postgres" >&2
    exit 2
    ;;
esac

"$generator" --write-csv "$work/stores.csv" "$count"
echo "generated $count stores: $(stat -c %s "$work/stores.csv") bytes"

# Runs a command under /usr/bin/time -v and prints its elapsed time and peak RSS.
timed() {
  local label=$1
  shift
  /usr/bin/time -v -o "$work/time.txt" "$@" > "$work/out.txt"
  local elapsed rss
  elapsed=$(sed -n 's/.*Elapsed (wall clock) time (h:mm:ss or m:ss): //p' "$work/time.txt")
  rss=$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$work/time.txt")
  printf '%-8s %10s s   peak RSS %8s KiB\n' "$label" "$elapsed" "$rss"
}

place=(--database "$(database_url data)" --data "$work/data")
timed import "$server" admin import "$work/stores.csv" "${place[@]}"
timed export "$server" admin export --output "$work/export.csv" "${place[@]}"
timed stdout "$server" admin export "${place[@]}"

# A second database from the export holds the same stores: its export is the same file.
again=(--database "$(database_url again)" --data "$work/again")
"$server" admin import "$work/export.csv" "${again[@]}" > /dev/null
"$server" admin export --output "$work/export2.csv" "${again[@]}"
cmp "$work/export.csv" "$work/export2.csv"
echo "export of the re-imported database is the same file ($(stat -c %s "$work/export.csv") bytes)"
