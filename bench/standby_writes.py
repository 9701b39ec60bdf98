#!/usr/bin/env python3
"""The time of a favourite write with and without a synchronous standby.

Starts a primary and a streaming standby (tools/pg_test_cluster.sh start DIR --standby, fsync
on), the server on them with the demo data, and times WRITES favourite POSTs, one after another
on one keep-alive connection, each a new (device, store) pair, for each setting of the primary:

  remote_apply   synchronous_commit = remote_apply, the standby synchronous (as started)
  on             synchronous_commit = on: the standby has the commit on disk, not yet applied
  asynchronous   synchronous_standby_names = '': the primary does not wait for the standby

The settings take turns, ROUNDS times, so that the machine's load falls on each alike; the
times printed are of all rounds together.

usage: bench/standby_writes.py SERVER_BINARY [--writes N] [--rounds N]
"""

import argparse
import http.client
import json
import os
import re
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
CLUSTER = os.path.join(ROOT, "tools", "pg_test_cluster.sh")
SETTINGS = {
    "remote_apply": ("remote_apply", "qinghe_standby"),
    "on": ("on", "qinghe_standby"),
    "asynchronous": ("remote_apply", ""),
}


def psql(url, sql):
    subprocess.run(["psql", "-X", "-q", "-d", url, "-c", sql], check=True,
                   stdout=subprocess.DEVNULL)


def configure(primary, name):
    commit, standby = SETTINGS[name]
    psql(primary, f"ALTER SYSTEM SET synchronous_commit = '{commit}'")
    psql(primary, f"ALTER SYSTEM SET synchronous_standby_names = '{standby}'")
    psql(primary, "SELECT pg_reload_conf()")
    time.sleep(0.5)  # the server's sessions read the new settings when they next start


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("server")
    parser.add_argument("--writes", type=int, default=500)
    parser.add_argument("--rounds", type=int, default=3)
    args = parser.parse_args()
    work = tempfile.mkdtemp(prefix="qinghe-standby-bench.")
    pair = os.path.join(work, "pair")
    subprocess.run([CLUSTER, "start", pair, "--standby"], check=True, stdout=subprocess.DEVNULL)
    server = None
    try:
        url = open(os.path.join(pair, "url")).read().strip()
        primary = open(os.path.join(pair, "primary-url")).read().strip()
        server = subprocess.Popen(
            [args.server, "serve", "--port", "0", "--data", os.path.join(work, "data"),
             "--database", url, "--quiet", "--threads", "2", "--writes-per-minute", "0",
             "--seed-demo-if-empty"], stdout=subprocess.PIPE, text=True)
        port = None
        for line in server.stdout:
            m = re.search(r"listening on http://127\.0\.0\.1:(\d+)/", line)
            if m:
                port = int(m.group(1))
                break
        if not port:
            sys.exit("the server did not start")
        times = {name: [] for name in SETTINGS}
        serial = 0
        for _ in range(args.rounds):
            for name in SETTINGS:
                configure(primary, name)
                # Each session of the server starts again on the new settings.
                subprocess.run(["psql", "-X", "-q", "-d", primary, "-c",
                                "SELECT pg_terminate_backend(pid) FROM pg_stat_activity "
                                "WHERE backend_type = 'client backend' AND pid <> pg_backend_pid()"],
                               check=True, stdout=subprocess.DEVNULL)
                conn = http.client.HTTPConnection("127.0.0.1", port)
                for n in range(args.writes + 20):
                    serial += 1
                    body = json.dumps({"type": "meal", "to": "demo%04d" % (1 + serial % 300)})
                    start = time.perf_counter()
                    conn.request("POST", f"/v1/favorites/test/favorites?User=bench-{serial // 300}",
                                 body, {"Content-Type": "application/json"})
                    response = conn.getresponse()
                    response.read()
                    took = time.perf_counter() - start
                    # The first writes reconnect the server's sessions.
                    if response.status == 200 and n >= 20:
                        times[name].append(took)
                    elif response.status != 200 and n >= 20:
                        sys.exit(f"a write answered {response.status}")
                conn.close()
        print(f"{args.writes} favourite writes x {args.rounds} rounds, ms:")
        print(f"{'primary':<14} {'median':>7} {'p90':>7} {'p99':>7} {'max':>7}")
        for name, values in times.items():
            values.sort()
            q = lambda p: values[min(len(values) - 1, int(p * len(values)))] * 1000
            print(f"{name:<14} {statistics.median(values) * 1000:7.2f} {q(0.9):7.2f} "
                  f"{q(0.99):7.2f} {values[-1] * 1000:7.2f}")
    finally:
        if server:
            server.kill()
            server.wait()
        subprocess.run([CLUSTER, "stop", pair], stdout=subprocess.DEVNULL)
        subprocess.run(["rm", "-rf", work])


if __name__ == "__main__":
    main()
