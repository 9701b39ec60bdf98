#!/usr/bin/env bash
# Installs the Debian packages of tools/debian-packages.txt that are missing, then the npm
# packages of the browser test (tests/console/package-lock.json) when they are missing or older
# than the lock file.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
mapfile -t wanted < <(grep -vE '^\s*(#|$)' "$here/debian-packages.txt")
missing=()
for p in "${wanted[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
# Debian's nodejs comes without npm, which is a package of its own there.
command -v npm > /dev/null 2>&1 || missing+=(npm)
if [ ${#missing[@]} -gt 0 ]; then
  echo "install-deps: installing ${missing[*]}"
  if ! $sudo apt-get install -y --no-install-recommends "${missing[@]}"; then
    $sudo apt-get update
    $sudo apt-get install -y --no-install-recommends "${missing[@]}"
  fi
fi

console="$here/../tests/console"
if ! cmp -s "$console/package-lock.json" "$console/node_modules/.installed-lock.json"; then
  echo "install-deps: npm ci in tests/console"
  (cd "$console" && npm ci --no-audit --no-fund --loglevel=error)
  cp "$console/package-lock.json" "$console/node_modules/.installed-lock.json"
fi
