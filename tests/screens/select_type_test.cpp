#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/shell/screen.h"
#include "engine/display/rect.h"
#include "screens/stores/select_type.h"
#include "tests/screens/support/screen_fixture.h"

namespace qinghe::testing {
namespace {

using screens::SelectTypeScene;
using Log = std::vector<std::string>;
using Names = std::vector<std::string>;

// Stands in for the store list beneath the filter: logs the callbacks.
class ParentScreen final : public app::Screen {
 public:
  ParentScreen(app::App& app, Log& log) : Screen(app), log_(log) {}
  void create(const engine::SceneParams&) override {
    addToBack();
    watchPanels([this](app::PanelMoment moment) {
      log_.push_back(moment == app::PanelMoment::Began ? "overlayBegan" : "overlayEnded");
    });
  }
  screens::SelectTypeAnswers answers() {
    return {.selectLevel = [this] {
      // Reads the size during the call, so "selectLevel 2" also shows that selectType was already
      // written when the callback ran.
      log_.push_back("selectLevel " + std::to_string(app().myapp().selectType.size()));
    }};
  }

 private:
  Log& log_;
};

class SelectTypeTest : public ScreenFixture {
 protected:
  SelectTypeTest() {
    app().registerScene("index",
                        [this](app::App& a) { return std::make_unique<ParentScreen>(a, log); });
    boot();
  }

  // Shows the filter and waits until the sheet is up.
  void open() {
    screens::showSelectType(app(), parent().token(), parent().answers());
    // Outlasts the 150 ms slide, so the rows are at rest when a test taps them.
    advance(200);
    // A fatal assertion needs a void function, so tests fetch the sheet through filter()
    // afterwards.
    ASSERT_NE(filter(), nullptr);
  }
  ParentScreen& parent() { return dynamic_cast<ParentScreen&>(*app().scenes().scene("index")); }
  SelectTypeScene* filter() { return dynamic_cast<SelectTypeScene*>(app().scenes().overlay()); }
  // Which rows are ticked, as "1" / "0" from row 1 on.
  std::string ticks() {
    std::string out;
    for (std::size_t k = 1; k <= filter()->rowCount(); ++k)
      out += filter()->box(k)->isOn() ? '1' : '0';
    return out;
  }
  void tapBox(std::size_t row) { tapOn(filter()->box(row)->box()); }
  void tapRow(std::size_t row) {
    const engine::Bounds b = filter()->rowTapArea(row)->contentBounds();
    tap(b.xMin + 60, (b.yMin + b.yMax) / 2);
  }
  Names allNames() { return {myapp().typeList.begin(), myapp().typeList.end()}; }
  Names selected() { return {myapp().selectType.begin(), myapp().selectType.end()}; }

  Log log;
};

TEST_F(SelectTypeTest, SheetSlidesUpOver150MsAndListsEveryType) {
  ASSERT_EQ(myapp().typeList.size(), 4U);
  screens::showSelectType(app(), parent().token(), parent().answers());
  EXPECT_TRUE(myapp().showOverlay);
  EXPECT_EQ(log, Log{"overlayBegan"});
  SelectTypeScene* sheet = filter();
  ASSERT_NE(sheet, nullptr);
  EXPECT_DOUBLE_EQ(sheet->sheet()->y(), 480);
  advance(100);
  // At 100 of 150 ms a quartic ease-out has (1/3)^4 of the way left: 300 x 0.0123 is about 3.7, so
  // y is near 183.7.
  EXPECT_GT(sheet->sheet()->y(), 180);
  EXPECT_LT(sheet->sheet()->y(), 200);  // a quartic ease-out is nearly there
  advance(90);
  EXPECT_DOUBLE_EQ(sheet->sheet()->y(), 180);
  EXPECT_EQ(sheet->rowCount(), 4U);
  for (const char* text : {"分類", "(可複選)", "確定", "取消", "所有分類"})
    EXPECT_TRUE(showsText(text)) << text;
  for (const auto& name : myapp().typeList)
    EXPECT_TRUE(showsText(name)) << name;
}

TEST_F(SelectTypeTest, BoxesStartFromSelectTypeAndRow1IsNotWorkedOut) {
  // Every type ticked but "所有分類": row 1 starts clear.
  myapp().selectType.assign(myapp().typeList.begin() + 1, myapp().typeList.end());
  open();
  EXPECT_EQ(ticks(), "0111");
}

TEST_F(SelectTypeTest, AllTypesRowTicksAndClearsEveryRow) {
  open();
  tapBox(3);
  EXPECT_EQ(ticks(), "0010");
  // A clear row 1 ticks all rows, whether ticked before or not; a ticked one clears them all, as
  // the next tap shows.
  tapBox(1);
  EXPECT_EQ(ticks(), "1111");
  tapRow(1);
  EXPECT_EQ(ticks(), "0000");
}

TEST_F(SelectTypeTest, ClearingAnyRowClearsAllTypesAndTickingTheLastMissingTicksIt) {
  open();
  tapRow(1);
  ASSERT_EQ(ticks(), "1111");
  tapBox(3);
  EXPECT_EQ(ticks(), "0101");
  tapRow(3);
  EXPECT_EQ(ticks(), "1111");
  // Row 1 is already clear, so clearing 2 and 4 leaves only 3. Ticking 2 still leaves 4 missing,
  // so row 1 stays clear until 4 is ticked too.
  tapBox(2);
  tapBox(4);
  EXPECT_EQ(ticks(), "0010");
  tapRow(2);
  EXPECT_EQ(ticks(), "0110");
  tapRow(4);
  EXPECT_EQ(ticks(), "1111");
}

TEST_F(SelectTypeTest, ConfirmWritesTickedNamesInListOrderThenCallsSelectLevel) {
  open();
  // Tapped in the order 4, 2, while the names are expected as 2, 4: the order comes from typeList.
  tapBox(4);
  tapBox(2);
  tapOn(*filter()->confirmButton());
  const Names expected{myapp().typeList(2), myapp().typeList(4)};
  EXPECT_EQ(selected(), expected);
  EXPECT_TRUE(filter()->closing());
  // The answer comes with the tap, while the sheet is still closing; overlayEnded waits until it
  // has gone.
  EXPECT_EQ(log, (Log{"overlayBegan", "selectLevel 2"}));
  advance(160);
  EXPECT_EQ(overlayName(), "");
  EXPECT_EQ(log, (Log{"overlayBegan", "selectLevel 2", "overlayEnded"}));
  EXPECT_FALSE(myapp().showOverlay);
}

TEST_F(SelectTypeTest, ConfirmWithNothingTickedEmptiesTheFilter) {
  myapp().selectType = {myapp().typeList(2)};
  open();
  tapBox(2);
  tapOn(*filter()->confirmButton());
  EXPECT_TRUE(selected().empty());
  EXPECT_EQ(log, (Log{"overlayBegan", "selectLevel 0"}));
}

TEST_F(SelectTypeTest, ConfirmWithEverythingTickedPutsAllTypesFirst) {
  open();
  tapBox(1);
  tapOn(*filter()->confirmButton());
  EXPECT_EQ(selected(), allNames());
  EXPECT_EQ(selected().front(), "所有分類");
}

TEST_F(SelectTypeTest, EmptyTypeListShowsNoRowsAndConfirmEmptiesTheFilter) {
  myapp().typeList.clear();
  // This name has no row, and confirming drops it, since only ticked rows are written.
  myapp().selectType = {"素"};
  open();
  EXPECT_EQ(filter()->rowCount(), 0U);
  tapOn(*filter()->confirmButton());
  EXPECT_TRUE(selected().empty());
}

TEST_F(SelectTypeTest, CancelClosesWithoutApplying) {
  myapp().selectType = {myapp().typeList(3)};
  open();
  tapBox(1);
  tapOn(*filter()->cancelButton());
  advance(160);
  EXPECT_EQ(overlayName(), "");
  EXPECT_EQ(selected(), Names{myapp().typeList(3)});
  EXPECT_EQ(log, (Log{"overlayBegan", "overlayEnded"}));
}

TEST_F(SelectTypeTest, BackdropTapsKeepTheFilterOpen) {
  open();
  // The sheet rests at y 180, so y 60 is on the backdrop above it.
  tap(160, 60);
  advance(200);
  EXPECT_EQ(overlayName(), "selectType");
}

TEST_F(SelectTypeTest, BackKeyClosesWithoutApplyingTheSelection) {
  open();
  tapBox(1);
  backKey();
  EXPECT_EQ(log, (Log{"overlayBegan", "overlayEnded"}));
  advance(300);
  EXPECT_EQ(overlayName(), "");
  EXPECT_TRUE(selected().empty());
  EXPECT_FALSE(myapp().showOverlay);
}

}  // namespace
}  // namespace qinghe::testing
