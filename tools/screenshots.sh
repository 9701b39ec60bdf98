#!/usr/bin/env bash
# make screenshots: runs every flow of tools/screens/ headless at 2x, each against a fresh
# qinghe-server with the demo data (tests/e2e/run_flow.sh), and writes each flow's pictures to
# out/screens/ as FLOW-NAME.png, with out/screens/index.html showing them side by side, each
# with the scene (and overlay or alert) that was up, the flow file and the step that took it.
# The pictures of the web app's browser journeys (out/web/*.png, tests/web), when they exist,
# get a section of their own, each with the scene that was up and the journey that took it.
# QINGHE_BIN (default build/release/cmd), QINGHE_SCREENS (default out/screens) and
# QINGHE_WEB_SHOTS (default out/web) override.
set -euo pipefail
cd "$(dirname "$0")/.."

bin=${QINGHE_BIN:-build/release/cmd}
out=${QINGHE_SCREENS:-out/screens}
web=${QINGHE_WEB_SHOTS:-out/web}
for program in "$bin/qinghe-server" "$bin/qinghe"; do
  if [ ! -x "$program" ]; then
    echo "screenshots.sh: $program is missing; run 'make build' first" >&2
    exit 1
  fi
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
rm -rf "$out"
mkdir -p "$out"

failed=()
for flow in tools/screens/*.yaml; do
  name=$(basename "$flow" .yaml)
  # A tree dump after every screenshot tells the index which scene was up; the flow's own
  # step numbers stay as they are in the file.
  python3 - "$flow" > "$work/$name.yaml" <<'PY'
import re, sys
for line in open(sys.argv[1], encoding="utf-8"):
    sys.stdout.write(line)
    shot = re.match(r'- takeScreenshot:\s*"?([^"\s#]+?)(?:\.png)?"?\s*(#.*)?$', line)
    if shot:
        sys.stdout.write(f"- dumpTree: {shot.group(1)}.scene\n")
PY
  # A flow's line "# qinghe-options: ..." adds options to its run (--platform ios).
  read -r -a options <<< "$(sed -n 's/^# qinghe-options: *//p' "$flow" | head -n 1)"
  if ! tests/e2e/run_flow.sh "$bin/qinghe" "$bin/qinghe-server" "$work/$name.yaml" \
      "$work/$name" --scale 2 "${options[@]}" 2> "$work/$name.err"; then
    failed+=("$flow")
  fi
  # What failed, with the step as the flow file counts it.
  python3 - "$flow" "$work/$name.err" >&2 <<'PY'
import re, sys
flow, err = sys.argv[1], sys.argv[2]
for message in open(err, encoding="utf-8", errors="replace"):
    failure = re.match(r"step (\d+): (.*)", message)
    if not failure:
        sys.stderr.write(message)
        continue
    step, added = int(failure.group(1)), 0
    steps = [l for l in open(flow, encoding="utf-8") if l.startswith("- ")]
    for n, line in enumerate(steps, 1):
        if n + added >= step:
            break
        if line.startswith("- takeScreenshot:"):
            added += 1
    print(f"{flow}: step {step - added}: {failure.group(2)}")
PY
  if [ -d "$work/$name" ]; then
    for file in "$work/$name"/*.png; do
      [ -e "$file" ] && mv "$file" "$out/$name-$(basename "$file")"
    done
  fi
done

python3 - "$out" "$work" "$web" tools/screens/*.yaml <<'PY'
import html, json, os, re, sys
out, work, web, flows = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4:]

def shots(flow):
    """(step number, line, name) of every takeScreenshot; a step starts with "- " at column 0."""
    step = 0
    for number, line in enumerate(open(flow, encoding="utf-8"), 1):
        if not line.startswith("- "):
            continue
        step += 1
        shot = re.match(r'- takeScreenshot:\s*"?([^"\s#]+?)(?:\.png)?"?\s*(#.*)?$', line)
        if shot:
            yield step, number, shot.group(1)

def scene(dump):
    try:
        with open(dump, encoding="utf-8") as f:
            tree = json.load(f)
    except OSError:
        return "?"
    text = tree.get("scene") or "?"
    if tree.get("overlay"):
        text += " + " + tree["overlay"]
    if tree.get("alert"):
        text += " + alert"
    return text

sections, count = [], 0
for flow in flows:
    name = os.path.splitext(os.path.basename(flow))[0]
    figures = []
    for step, line, shot in shots(flow):
        picture = f"{name}-{shot}.png"
        present = os.path.exists(os.path.join(out, picture))
        count += present
        image = (f'<img src="{html.escape(picture)}" width="320" height="480" alt="">' if present
                 else '<div class="missing">not taken</div>')
        figures.append(
            f'<figure>{image}<figcaption><b>{html.escape(scene(os.path.join(work, name, f"{shot}.scene.json")))}</b>'
            f'<br>{html.escape(shot)}<br><code>{html.escape(flow)}</code> step {step} (line {line})'
            f'</figcaption></figure>')
    sections.append(f'<h2>{html.escape(flow)}</h2>\n<div class="row">\n' + "\n".join(figures) +
                    "\n</div>")

# The web pictures, with what the journeys recorded of each (web/shots.json).
web_figures = []
if os.path.isdir(web):
    try:
        with open(os.path.join(web, "shots.json"), encoding="utf-8") as f:
            taken = json.load(f)
    except (OSError, ValueError):
        taken = {}
    for picture in sorted(p for p in os.listdir(web) if p.endswith(".png")):
        about = taken.get(picture, {})
        scene = about.get("scene") or "?"
        if about.get("overlay"):
            scene += " + " + about["overlay"]
        if about.get("alert"):
            scene += " + alert"
        source = os.path.relpath(os.path.join(web, picture), out)
        web_figures.append(
            f'<figure><img src="{html.escape(source)}" width="320" height="692" alt="">'
            f'<figcaption><b>{html.escape(scene)}</b><br>{html.escape(picture)}'
            f'<br>{html.escape(about.get("journey", ""))}</figcaption></figure>')
if web_figures:
    sections.append(f'<h2>web: {html.escape(web)}</h2>\n<p>The web app in chromium at 390 &times; '
                    f'844 CSS pixels, DPR 2, taken by <code>tests/web/web_journeys.mjs</code> '
                    f'(ctest <code>web_journeys</code>).</p>\n<div class="row">\n' +
                    "\n".join(web_figures) + "\n</div>")

page = f"""<!DOCTYPE html>
<html lang="zh-Hant">
<head>
<meta charset="utf-8">
<title>青禾坊: screens</title>
<style>
body {{ font-family: sans-serif; margin: 16px; background: #fafafa; }}
.row {{ display: flex; flex-wrap: wrap; gap: 16px; }}
figure {{ margin: 0; width: 320px; }}
img, .missing {{ border: 1px solid #ccc; background: #fff; }}
.missing {{ width: 320px; height: 480px; display: flex; align-items: center;
            justify-content: center; color: #c00; }}
figcaption {{ font-size: 13px; line-height: 1.4; margin-top: 4px; }}
</style>
</head>
<body>
<h1>青禾坊: every screen and overlay</h1>
<p>{count} pictures at 2&times; (640 &times; 960 pixels, shown at 320 &times; 480), made by
<code>make screenshots</code>. Each names the scene that was up, the picture, and the flow step
that took it.</p>
{chr(10).join(sections)}
</body>
</html>
"""
with open(os.path.join(out, "index.html"), "w", encoding="utf-8") as f:
    f.write(page)
print(f"screenshots.sh: {count} pictures, {len(web_figures)} of the web app, and {out}/index.html")
PY

if [ ${#failed[@]} -gt 0 ]; then
  echo "screenshots.sh: these flows failed: ${failed[*]}" >&2
  exit 1
fi
