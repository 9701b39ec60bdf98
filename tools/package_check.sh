#!/usr/bin/env bash
# Builds the Debian packages (make package) and checks them: lintian reports no error on either
# (its warnings are printed); each holds its program, man page, copyright and changelog;
# qinghe-server depends on neither SDL nor the app's libraries (cairo it uses itself, for its demo
# pictures), holds its unit, console, conffiles and logrotate file, and once unpacked starts
# from its own conf file and serves the console (and the web app, when it holds it) from beside
# its program.
# PACKAGES=DIR checks the packages already in DIR instead.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${PACKAGES:-build/package/packages}
if [ -z "${PACKAGES:-}" ]; then
  rm -f "$dir"/*.deb
  make package
fi
app=$(ls "$dir"/qinghe_*.deb)
server=$(ls "$dir"/qinghe-server_*.deb)
fail() {
  echo "package_check: $*" >&2
  exit 1
}

for deb in "$app" "$server"; do
  echo "== $deb"
  dpkg-deb --field "$deb"
  # lintian exits non-zero on errors only (its default --fail-on error).
  lintian --display-level '>=warning' "$deb" || fail "lintian reports errors on $deb"
  name=$(dpkg-deb --field "$deb" Package)
  contents=$(dpkg-deb --contents "$deb" | awk '{print $6}')
  for path in "./usr/share/man/man1/$name.1.gz" "./usr/share/doc/$name/copyright" \
    "./usr/share/doc/$name/changelog.Debian.gz" "./usr/bin/$name"; do
    grep -qx "$path" <<< "$contents" || fail "$deb lacks $path"
  done
done

depends=$(dpkg-deb --field "$server" Depends)
echo "qinghe-server depends on: $depends"
grep -qi 'sdl' <<< "$depends" && fail "qinghe-server depends on SDL: $depends"
grep -qiE 'pango|fonts-' <<< "$depends" && fail "qinghe-server depends on the app's libraries: $depends"
grep -qi 'sdl' <<< "$(dpkg-deb --field "$app" Depends)" || fail "qinghe lost its SDL dependency"
contents=$(dpkg-deb --contents "$server" | awk '{print $6}')
for path in ./lib/systemd/system/qinghe-server.service ./etc/qinghe/qinghe-server.conf \
  ./etc/logrotate.d/qinghe-server ./usr/share/qinghe/console/index.html; do
  grep -qx "$path" <<< "$contents" || fail "qinghe-server lacks $path"
done
conffiles=$(dpkg-deb --ctrl-tarfile "$server" | tar -xO ./conffiles)
for path in /etc/qinghe/qinghe-server.conf /etc/logrotate.d/qinghe-server; do
  grep -qx "$path" <<< "$conffiles" || fail "$path is not a conffile"
done

# The unpacked server starts from its own conf file (the check's data folder and port win) and
# serves the console's files and the web app's from beside its program.
root=$(mktemp -d)
pid=""
trap '[ -n "$pid" ] && kill "$pid" 2> /dev/null; rm -rf "$root"' EXIT
dpkg-deb -x "$server" "$root"
echo '<!-- unpacked -->' >> "$root/usr/share/qinghe/console/login.html"
"$root/usr/bin/qinghe-server" serve --config "$root/etc/qinghe/qinghe-server.conf" \
  --data "$root/data" --port 0 > "$root/out" 2>&1 &
pid=$!
for _ in $(seq 100); do
  grep -q "listening on" "$root/out" && break
  sleep 0.1
done
port=$(grep -oE 'listening on http://127.0.0.1:[0-9]+' "$root/out" | grep -oE '[0-9]+$') ||
  fail "the unpacked server did not start: $(cat "$root/out")"
curl -sf "http://127.0.0.1:$port/admin/login" | grep -q '<!-- unpacked -->' ||
  fail "the unpacked server does not serve its console"
if [ -f "$root/usr/share/qinghe/webapp/index.html" ]; then
  curl -sf "http://127.0.0.1:$port/app/" | cmp -s - "$root/usr/share/qinghe/webapp/index.html" ||
    fail "the unpacked server does not serve its web app"
fi
echo "package_check: both packages are sound"
