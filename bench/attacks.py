#!/usr/bin/env python3
"""Denial-of-service probes against qinghe-server, with what clean requests meet meanwhile.

slow:  CONNECTIONS connections from ADDRESSES loopback addresses (127.0.0.2 and up), each sending
       the header of a POST with Content-Length 60000, then one byte every half second; a closed
       one connects again at once.
large: CONNECTIONS connections without a cookie, each sending POST /admin/api/import with
       Content-Length 8388608 and all of the body but its last byte, then holding.
signin: CONNECTIONS clients signing in to the console one after another, each time from another
       loopback address with another unknown account (each is checked against scrypt).

Meanwhile a clean client on 127.0.0.1 sends a whole request every 0.1 s: GET /v1/version (slow,
large), which counts as served when its 200 arrives within 5 s, or (signin) the favourite POST
of a device, a write on the blocking threads, whose time to answer is reported. The server is
started here on a fresh data folder, and its resident memory (VmRSS) is sampled every 0.1 s.

usage: bench/attacks.py SERVER_BINARY {slow,large,signin} [--connections N] [--addresses N]
       [--seconds S] [--threads N] [-- SERVER OPTIONS...]
"""

import argparse
import asyncio
import multiprocessing
import random
import re
import socket
import statistics
import subprocess
import sys
import tempfile
import time

HOST = "127.0.0.1"


def rss_mib(pid):
    try:
        with open(f"/proc/{pid}/status") as f:
            for line in f:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1]) / 1024
    except OSError:
        pass
    return 0.0


async def hold_until_closed(reader, closed):
    try:
        while await reader.read(65536):
            pass
    except (OSError, ConnectionError):
        pass
    closed.set()


async def slow_body(port, source, stop):
    header = (b"POST /v1/user/loginuser HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n"
              b"Content-Length: 60000\r\n\r\n")
    while not stop.is_set():
        writer = None
        try:
            reader, writer = await asyncio.open_connection(HOST, port, local_addr=(source, 0))
            closed = asyncio.Event()
            watch = asyncio.create_task(hold_until_closed(reader, closed))
            writer.write(header)
            await writer.drain()
            while not stop.is_set() and not closed.is_set():
                await asyncio.sleep(0.5)
                writer.write(b" ")
                await writer.drain()
            watch.cancel()
        except (OSError, ConnectionError):
            await asyncio.sleep(0.05)
        finally:
            if writer:
                writer.close()


async def large_body(port, source, stop, answers):
    header = (b"POST /admin/api/import?reason=x HTTP/1.1\r\nHost: x\r\nContent-Type: text/csv\r\n"
              b"Content-Length: 8388608\r\n\r\n")
    chunk = b"x" * (1 << 20)
    writer = None
    first = None
    try:
        reader, writer = await asyncio.open_connection(HOST, port, local_addr=(source, 0))
        first = asyncio.create_task(reader.read(64))
        writer.write(header)
        await writer.drain()
        for i in range(8):
            writer.write(chunk if i < 7 else chunk[:-1])
            await writer.drain()
        await stop.wait()
    except (OSError, ConnectionError):
        pass
    finally:
        try:
            if first and first.done() and not first.cancelled():
                status = first.result()[9:12].decode(errors="replace") or "closed"
                answers[status] = answers.get(status, 0) + 1
        except (OSError, ConnectionError):
            answers["reset"] = answers.get("reset", 0) + 1
        if first and not first.done():
            first.cancel()
        if writer:
            writer.close()


async def sign_in(port, stop, answers):
    while not stop.is_set():
        source = f"127.{random.randrange(1, 255)}.{random.randrange(256)}.{random.randrange(1, 255)}"
        body = f"name=nobody{random.randrange(1 << 30)}&password=wrong".encode()
        request = (b"POST /admin/login HTTP/1.1\r\nHost: x\r\nConnection: close\r\n"
                   b"Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
                   str(len(body)).encode() + b"\r\n\r\n" + body)
        writer = None
        try:
            reader, writer = await asyncio.open_connection(HOST, port, local_addr=(source, 0))
            writer.write(request)
            await writer.drain()
            status = (await reader.readline())[9:12].decode(errors="replace") or "closed"
        except (OSError, ConnectionError):
            status = "failed"
        finally:
            if writer:
                writer.close()
        answers[status] = answers.get(status, 0) + 1


def clean_client(port, seconds, write, results):
    """Runs in a process of its own, so that the attack's event loop does not delay it."""
    request = b"GET /v1/version HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n"
    if write:
        body = b'{"type":"meal","to":"no-such-store"}'
        request = (b"POST /v1/favorites/test/favorites?User=bench-clean HTTP/1.1\r\nHost: x\r\n"
                   b"Connection: close\r\nContent-Type: application/json\r\nContent-Length: " +
                   str(len(body)).encode() + b"\r\n\r\n" + body)
    counts, times = {}, []
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        started = time.monotonic()
        try:
            with socket.create_connection((HOST, port), timeout=5) as s:
                s.sendall(request)
                line = s.makefile("rb").readline()
            outcome = line[9:12].decode(errors="replace") or "closed"
            times.append(time.monotonic() - started)
        except socket.timeout:
            outcome = "timeout"
            times.append(5.0)
        except OSError:
            outcome = "failed"
        counts[outcome] = counts.get(outcome, 0) + 1
        time.sleep(0.1)
    results.put((counts, times))


async def sample_rss(pid, stop, peak):
    while not stop.is_set():
        peak[0] = max(peak[0], rss_mib(pid))
        await asyncio.sleep(0.1)


async def attack(args, port, pid):
    stop = asyncio.Event()
    answers, peak = {}, [rss_mib(pid)]
    sources = [f"127.0.0.{2 + i % args.addresses}" for i in range(args.connections)]
    if args.mode == "slow":
        tasks = [asyncio.create_task(slow_body(port, s, stop)) for s in sources]
    elif args.mode == "large":
        tasks = [asyncio.create_task(large_body(port, s, stop, answers)) for s in sources]
    else:
        tasks = [asyncio.create_task(sign_in(port, stop, answers)) for _ in sources]
    tasks.append(asyncio.create_task(sample_rss(pid, stop, peak)))
    await asyncio.sleep(1)  # the attack is under way before the clean client starts
    results = multiprocessing.Queue()
    clean = multiprocessing.Process(
        target=clean_client, args=(port, args.seconds, args.mode == "signin", results))
    clean.start()
    while clean.is_alive():
        await asyncio.sleep(0.2)
    counts, times = results.get()
    stop.set()
    await asyncio.gather(*tasks, return_exceptions=True)
    return counts, answers, peak[0], times


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("server")
    parser.add_argument("mode", choices=["slow", "large", "signin"])
    parser.add_argument("--connections", type=int, default=None)
    parser.add_argument("--addresses", type=int, default=40)
    parser.add_argument("--seconds", type=float, default=30)
    parser.add_argument("--threads", type=int, default=4)
    parser.add_argument("extra", nargs="*", help="further server options")
    args = parser.parse_args()
    if args.connections is None:
        args.connections = {"slow": 600, "large": 300, "signin": 200}[args.mode]
    with tempfile.TemporaryDirectory() as data:
        server = subprocess.Popen(
            [args.server, "--port", "0", "--data", data, "--quiet", "--threads",
             str(args.threads)] + (["--writes-per-minute", "0"] if args.mode == "signin" else [])
            + args.extra,
            stdout=subprocess.PIPE, text=True)
        try:
            line = server.stdout.readline()
            match = re.search(r":(\d+)/v1/", line)
            if not match:
                sys.exit(f"attacks.py: the server did not start: {line!r}")
            port = int(match.group(1))
            idle = rss_mib(server.pid)
            counts, answers, peak, times = asyncio.run(attack(args, port, server.pid))
        finally:
            server.terminate()
            server.wait()
    total = sum(counts.values())
    served = counts.get("200", 0)
    print(f"{args.mode}: {args.connections} clients for {args.seconds:g} s")
    if args.mode == "signin":
        times.sort()
        print(f"clean writes: {total}, outcomes "
              f"{dict(sorted(counts.items()))}; ms median {1000 * statistics.median(times):.0f}, "
              f"90th {1000 * times[len(times) * 9 // 10]:.0f}, max {1000 * times[-1]:.0f}")
    else:
        print(f"clean requests served: {served} of {total} "
              f"({100 * served / max(total, 1):.0f} %), outcomes {dict(sorted(counts.items()))}")
    if answers:
        print(f"answers to the attack: {dict(sorted(answers.items()))}")
    print(f"server RSS: {idle:.0f} MiB idle, {peak:.0f} MiB at most")


if __name__ == "__main__":
    main()
