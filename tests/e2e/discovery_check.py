# The discovery flow's checks of its tree dumps. usage: discovery_check.py OUT_DIR
import json, sys
out = sys.argv[1]
def tree(name):
    with open(f"{out}/{name}.json", encoding="utf-8") as f:
        return json.load(f)
scrolled = tree("02-scrolled")
names = [t["text"] for t in scrolled["texts"] if t["text"].startswith("示範")]
assert names, "no store card is visible after scrolling"
assert "示範清蓮蔬食坊（左營店）" not in names, "the list did not scroll"
menu = tree("05-menu")
assert menu["scene"] == "index" and menu["overlay"] == "menu", (menu["scene"], menu["overlay"])
assert menu["history"] == ["index"], menu["history"]
ended = tree("06-exit")
assert ended["platformLog"][-1] == "exit", ended["platformLog"]
assert "analytics init e2e-device" in ended["platformLog"], ended["platformLog"]
