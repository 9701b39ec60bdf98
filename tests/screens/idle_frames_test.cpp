#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/shell/openers.h"
#include "app/shell/screen.h"
#include "engine/display/stage.h"
#include "engine/host/test_host.h"
#include "screens/placeholder_scene.h"
#include "screens/screen_registry.h"
#include "screens/stores/sort_float_btn.h"
#include "tests/screens/support/screen_fixture.h"

namespace qinghe::screens {
namespace {

using testing::listAnswer;
using testing::storeRecords;

// Every scene the app registers, as the registry has it now.
std::vector<std::string> registeredScenes() {
  engine::TestHost host(engine::TestHostOptions{QINGHE_SOURCE_DIR});
  app::App app(host.host());
  registerScreens(app);
  return app.scenes().registeredNames();
}

// Scenes that move for as long as they are shown, by design: the splash spins until start-up
// hands over to `index` (which the boot of every case goes through), and the loading overlay
// spins while a request runs.
const std::set<std::string> kMovingByDesign = {"load", "loadProgress"};

// The parameters a scene is opened with; scenes not named here get none.
engine::SceneParams paramsFor(const std::string& name) {
  static const std::map<std::string, engine::SceneParams> table = {
      {"store_detail", {{"key", "s1"}, {"page", "index"}}},
      {"location_search_result", {{"data", "高雄市,左營區"}, {"kind", "2"}}},
      {"report_input", {{"key", "s1"}, {"index", 1}}},
      {"webview", {{"url", "http://127.0.0.1:9/"}}},
      {"bull_img", {{"picIndex", "v1.png"}, {"imgTable", {"v1.png"}}, {"index", 1}}},
      {"video_list", {{"title", "蔬食料理"}, {"page", "video_menu"}}},
      {"video_detail",
       {{"data", {{"videoId", "v1"}, {"tagname", "蔬食料理"}, {"mname", nlohmann::json::array()}}},
        {"page", "video_list"}}},
      {"activityDetail",
       {{"data",
         {{"name", "蔬食市集"},
          {"startdate", "2024-05-01"},
          {"enddate", "2024-05-02"},
          {"datatime", "10:00"},
          {"address", "高雄市左營區博愛二路1號"},
          {"url", "http://127.0.0.1:9/"},
          {"phone", "07-1234567"}}}}},
  };
  auto it = table.find(name);
  return it == table.end() ? engine::SceneParams::object() : it->second;
}

// Shows overlay name: through its opener when it takes an opening, else by name with
// paramsFor(name).
bool showOverlay(app::App& app, const std::string& name) {
  if (name == "alertTip") {
    app.showTip("回報成功", 1000);
    return true;
  }
  if (name == "sortFloatBtn") return showSortFloatBtn(app, {.sortIndex = 1}, {}, {});
  if (name == "stars") return app::openRating(app, {.key = "s1", .score = 4}, {}, {});
  if (name == "report_pop") return app::openReport(app, {.key = "s1"}, {}, {});
  return app.scenes().showOverlay(
      name, {engine::Modality::Modal, engine::Effect::Fade, 200, paramsFor(name)});
}

// A scene at rest draws nothing: once its entrance (transitions, first answers, tips) is
// over, no change of the picture and no frame is wanted, so the window sleeps.
class IdleFrames : public testing::ScreenFixture,
                   public ::testing::WithParamInterface<std::string> {
 protected:
  // Whether name is a full screen (else an overlay), from a scene made and not opened; a
  // placeholder is what its row in the placeholder table says.
  bool isScreen(const std::string& name) {
    const engine::SceneFactory* make = app().scenes().factory(name);
    if (!make) return false;
    const std::unique_ptr<engine::Scene> probe = (*make)();
    if (dynamic_cast<PlaceholderScene*>(probe.get()) != nullptr) {
      for (const PlaceholderEntry& entry : placeholderScenes())
        if (entry.name == name) return entry.kind == PlaceholderKind::Screen;
    }
    return dynamic_cast<app::Screen*>(probe.get()) != nullptr;
  }
};

TEST_P(IdleFrames, NothingIsDrawnOnceTheSceneRests) {
  const std::string name = GetParam();
  if (kMovingByDesign.count(name) != 0) GTEST_SKIP() << name << " moves while it is shown";
  engine::AnswerOptions always{.repeat = engine::Repeat::Always};
  http().succeed("countyallDistance", listAnswer(storeRecords(3), "", 3), always);
  boot();
  // Every later request gets a list of three stores; a screen that wants another shape
  // takes it as an unusable answer, which it must show at rest too.
  http().succeed("", listAnswer(storeRecords(3), "", 3), always);
  advance(2000);
  ASSERT_EQ(sceneName(), "index");

  if (isScreen(name)) {
    if (name != "index") {
      ASSERT_TRUE(app().gotoScene(name, {engine::Effect::Fade, 200, paramsFor(name)}));
    }
  } else {
    ASSERT_TRUE(showOverlay(app(), name));
  }
  // The entrance: transitions, answers, button flashes and tips that fade out.
  advance(3000);
  ASSERT_FALSE(app().scenes().transitioning());

  const std::uint64_t marks = stage().dirtyMarks();
  std::string wanted;
  for (int second = 1; second <= 5; ++second) {
    advance(1000);
    if (testHost().loop().framesWanted()) wanted += " " + std::to_string(second) + " s";
  }
  EXPECT_EQ(stage().dirtyMarks(), marks) << name << " (scene " << sceneName() << ", overlay "
                                         << overlayName() << ") changed the picture at rest";
  EXPECT_EQ(wanted, "") << name << " wants frames at rest";
}

INSTANTIATE_TEST_SUITE_P(EveryScene, IdleFrames, ::testing::ValuesIn(registeredScenes()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                           std::string s = info.param;
                           for (char& ch : s)
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return s;
                         });

}  // namespace
}  // namespace qinghe::screens
