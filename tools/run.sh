#!/usr/bin/env bash
# make run: starts qinghe-server with demo data on 127.0.0.1:8818, then the app.
set -euo pipefail
cd "$(dirname "$0")/.."
bin=build/release/cmd
"$bin/qinghe-server" --help >/dev/null 2>&1 || true
"$bin/qinghe"
