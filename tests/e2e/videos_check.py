# The video flow's checks of its tree dumps. usage: videos_check.py OUT_DIR
import json, re, sys
out = sys.argv[1]
def tree(name):
    with open(f"{out}/{name}.json", encoding="utf-8") as f:
        return json.load(f)
def texts(t):
    return [x["text"] for x in t["texts"]]

menu = tree("01-menu")
assert menu["scene"] == "video_menu", menu["scene"]
for name in ["蔬食頻道", "料理食譜", "健康資訊", "店家影片", "新聞報導"]:
    assert name in texts(menu), name

listed = tree("02-list")
assert listed["scene"] == "video_list", listed["scene"]
thumbnails = [i["file"] for i in listed["images"] if re.search(r"/vdemoVid\d{4}$", i["file"])]
assert len(thumbnails) >= 4, listed["images"]
assert "images/noVideo.png" not in [i["file"] for i in listed["images"]], "a placeholder stayed"
assert any(re.fullmatch(r"\d+:\d\d", t) for t in texts(listed)), "no duration badge"

video = tree("04-video")
assert video["scene"] == "video_detail", video["scene"]
assert video["history"] == ["index", "video_menu", "video_list", "video_detail"], video["history"]
info = [t for t in texts(video) if t.endswith("views")]
assert info and re.fullmatch(r"-?\d+ (minute|hour|day|week|month|year)s? ago・\d{1,3}(,\d{3})*views",
                             info[0]), info
assert "店家影片" in texts(video), "the last tag is not the bar title"
assert "店家" in texts(video), "no tag badge"
assert "images/note.png" in [i["file"] for i in video["images"]], "no store link"
assert video["alert"] is None, video["alert"]

store = tree("05-store")
assert store["scene"] == "store_detail", store["scene"]
log = store["platformLog"]
watch = [l for l in log if l.startswith("openURL https://www.youtube.com/watch?v=demoVid")]
assert watch, log
assert any(l.startswith("share 我使用了【青禾坊】App 分享了一則不錯的影片教學給你： | https://www.youtube.com/watch?v=demoVid")
           for l in log), log

again = tree("06-video-again")
assert again["scene"] == "video_detail", again["scene"]
assert texts(again) == texts(video), "the video page changed when shown again"

found = tree("08-search-results")
assert found["scene"] == "search_video_input", found["scene"]
assert "示範講座：蛋白質怎麼吃" in texts(found), texts(found)
assert found["fields"] and found["fields"][0]["text"] == "蛋白質", found["fields"]
