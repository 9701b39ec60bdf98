#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/host/back_key.h"
#include "screens/stores/index_scene.h"
#include "screens/stores/select_type.h"
#include "screens/stores/sort_float_btn.h"
#include "tests/screens/support/screen_fixture.h"

namespace qinghe::screens {
namespace {

using testing::listAnswer;
using testing::Location;
using testing::storeRecords;

// What is open on `index` before the presses.
enum class Opened { Menu, Filter, Chips };

// A back key press, or the open overlay's own close (the drawer's backdrop, the filter's
// "取消"), each done at one instant and followed by `waitMs` of virtual time.
enum class Act { Back, OwnClose };
struct Step {
  Act act;
  engine::TimeMs waitMs;
};

struct BackKeyCase {
  const char* name;
  Opened opened;
  std::vector<Step> steps;
  // After the last wait.
  std::string overlay;
  std::string scene;
  bool exits;
};

std::ostream& operator<<(std::ostream& out, const BackKeyCase& c) {
  return out << c.name;
}

class OverlaysOnIndex : public testing::ScreenFixture,
                        public ::testing::WithParamInterface<BackKeyCase> {
 protected:
  // `index` alone in the history, its list loaded and the sort button up.
  void bootToIndex() {
    answer("countyallDistance", listAnswer(storeRecords(3), "", 3));
    boot({.location = Location::Off});
    advance(100);
    ASSERT_EQ(sceneName(), "index");
    ASSERT_EQ(overlayName(), "sortFloatBtn");
  }
  IndexScene& index() { return *dynamic_cast<IndexScene*>(app().scenes().scene("index")); }
  void tapAt(double x, double y) {
    press(x, y);
    release(x, y);
  }
  void tapCentre(const engine::DisplayObject& obj) {
    const engine::Bounds b = obj.contentBounds();
    tapAt((b.xMin + b.xMax) / 2, (b.yMin + b.yMax) / 2);
  }
  void open(Opened what) {
    switch (what) {
      case Opened::Menu:
        tapAt(20, 10);
        break;
      case Opened::Filter:
        tapCentre(*index().filterButton());
        break;
      case Opened::Chips:
        tapCentre(*dynamic_cast<SortFloatBtnScene&>(*app().scenes().overlay()).button());
        break;
    }
    advance(400);
  }
  void ownClose(Opened what) {
    if (what == Opened::Menu) tapAt(300, 300);
    if (what == Opened::Filter)
      tapCentre(*dynamic_cast<SelectTypeScene&>(*app().scenes().overlay()).cancelButton());
  }
  void backKey() {
    engine::Host& host = testHost().host();
    engine::deliverBackKey(host, &host.native(), engine::KeyPhase::Down);
    engine::deliverBackKey(host, &host.native(), engine::KeyPhase::Up);
  }
};

// Every closing overlay hides itself only; the back key closes the overlay that is up at
// its first press, and until the flag's 250 ms reset a further press does nothing.
TEST_P(OverlaysOnIndex, TheBackKeyAndOwnClosesHideOnlyTheOverlayTheyMean) {
  const BackKeyCase& c = GetParam();
  bootToIndex();
  open(c.opened);
  ASSERT_TRUE(myapp().menuOpen || myapp().showOverlay);
  for (const Step& step : c.steps) {
    if (step.act == Act::Back)
      backKey();
    else
      ownClose(c.opened);
    advance(step.waitMs);
  }
  EXPECT_EQ(overlayName(), c.overlay);
  EXPECT_EQ(sceneName(), c.scene);
  EXPECT_EQ(testHost().host().lifecycle().exitRequested(), c.exits);
}

const BackKeyCase kCases[] = {
    // One press: the drawer and the filter give the sort button back as they end; the
    // chips go with the whole button, which comes back at the next load.
    {"menu_back", Opened::Menu, {{Act::Back, 400}}, "sortFloatBtn", "index", false},
    {"filter_back", Opened::Filter, {{Act::Back, 400}}, "sortFloatBtn", "index", false},
    {"chips_back", Opened::Chips, {{Act::Back, 400}}, "", "index", false},
    // A second press within 250 ms finds the flag set and hides nothing: not the sort
    // button that the first close brought back, and it does not leave the screen.
    {"menu_second_back_100ms",
     Opened::Menu,
     {{Act::Back, 100}, {Act::Back, 400}},
     "sortFloatBtn",
     "index",
     false},
    {"menu_second_back_240ms",
     Opened::Menu,
     {{Act::Back, 240}, {Act::Back, 400}},
     "sortFloatBtn",
     "index",
     false},
    {"filter_second_back_100ms",
     Opened::Filter,
     {{Act::Back, 100}, {Act::Back, 400}},
     "sortFloatBtn",
     "index",
     false},
    {"filter_second_back_220ms",
     Opened::Filter,
     {{Act::Back, 220}, {Act::Back, 400}},
     "sortFloatBtn",
     "index",
     false},
    {"chips_second_back_100ms",
     Opened::Chips,
     {{Act::Back, 100}, {Act::Back, 400}},
     "",
     "index",
     false},
    // After the reset the key means the screen again: `index` alone ends the app.
    {"menu_second_back_260ms",
     Opened::Menu,
     {{Act::Back, 260}, {Act::Back, 100}},
     "sortFloatBtn",
     "index",
     true},
    {"filter_second_back_260ms",
     Opened::Filter,
     {{Act::Back, 260}, {Act::Back, 100}},
     "sortFloatBtn",
     "index",
     true},
    // Closed by the back key during its own closing slide, the drawer (50 ms wait, then
    // 150 ms) or the filter (150 ms) ends that slide without hiding the sort button.
    {"menu_back_during_own_slide",
     Opened::Menu,
     {{Act::OwnClose, 100}, {Act::Back, 400}},
     "sortFloatBtn",
     "index",
     false},
    {"filter_back_during_own_slide",
     Opened::Filter,
     {{Act::OwnClose, 50}, {Act::Back, 400}},
     "sortFloatBtn",
     "index",
     false},
    // Their own close alone brings the sort button back.
    {"menu_own_close", Opened::Menu, {{Act::OwnClose, 400}}, "sortFloatBtn", "index", false},
    {"filter_own_close", Opened::Filter, {{Act::OwnClose, 400}}, "sortFloatBtn", "index", false},
};

INSTANTIATE_TEST_SUITE_P(Presses, OverlaysOnIndex, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<BackKeyCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace qinghe::screens
