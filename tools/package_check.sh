#!/usr/bin/env bash
# Builds the Debian packages (make package) and checks them: lintian reports no error on either
# (its warnings are printed); each holds its program, man page, copyright and changelog;
# qinghe-server depends on neither SDL nor the app's libraries (cairo it uses itself, for its demo
# pictures).
# PACKAGES=DIR checks the packages already in DIR instead.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${PACKAGES:-build/release/packages}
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
echo "package_check: both packages are sound"
