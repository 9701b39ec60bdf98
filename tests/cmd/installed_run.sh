#!/usr/bin/env bash
# An installed copy runs on its own: `cmake --install` into a fresh prefix; from a folder outside
# the source and build trees the installed qinghe finds its resources under the prefix (also
# after the prefix moves), then runs the discovery flow against the installed qinghe-server and
# writes its screenshots.
# usage: installed_run.sh CMAKE BUILD_DIR SOURCE_DIR
set -euo pipefail
cmake=$1 build=$2 source=$3
unset QINGHE_RESOURCES

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$cmake" --install "$build" --prefix "$work/prefix" > "$work/install.log"
cd "$work"

for file in bin/qinghe bin/qinghe-server share/qinghe/Icon-xxxhdpi.png \
  share/qinghe/images/back.png share/qinghe/images/account_background.jpg; do
  [ -f "prefix/$file" ] || { echo "installed_run.sh: $file was not installed" >&2; exit 1; }
done

# The resource folder the installed program reports is the one its runs use.
expect_resources() {
  local prefix=$1 found
  found=$("$prefix/bin/qinghe" --version | sed -n 's/^resources: //p')
  if [ "$found" != "$prefix/share/qinghe" ]; then
    echo "installed_run.sh: resources at '$found', not under $prefix" >&2
    exit 1
  fi
}
expect_resources "$work/prefix"
mv "$work/prefix" "$work/moved"
expect_resources "$work/moved"

cp "$source/tests/e2e/discovery.yaml" "$work/flow.yaml"
cp "$source/tests/e2e/discovery_check.py" "$work/flow_check.py"
"$source/tests/e2e/run_flow.sh" "$work/moved/bin/qinghe" "$work/moved/bin/qinghe-server" \
  "$work/flow.yaml" "$work/out"
for shot in 01-nearby 05-menu; do
  [ -s "$work/out/$shot.png" ] || { echo "installed_run.sh: no $shot.png" >&2; exit 1; }
done
echo "installed_run.sh: the installed copy ran the flow from $work/moved"
