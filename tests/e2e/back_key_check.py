# Tree-dump checks of back_key.yaml: the history of the whole chain, the first screen alone
# after the last back key but one, and the app ended by the last.
import json
import sys

out = sys.argv[1]


def tree(name):
    with open(f"{out}/{name}.json", encoding="utf-8") as f:
        return json.load(f)


chain = tree("01-chain")
assert chain["history"] == ["activity", "favorite", "video_menu", "user_add_list", "about", "index",
                            "location", "location_search_result", "store_detail",
                            "report_input"], chain["history"]
last = tree("02-last-screen")
assert last["scene"] == "activity" and last["history"] == ["activity"], last["history"]
assert last["platformLog"][-1] != "exit", last["platformLog"][-3:]
ended = tree("03-exit")
assert ended["platformLog"][-1] == "exit", ended["platformLog"][-3:]
