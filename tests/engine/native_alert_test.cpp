/*
 * Checks the modal alerts of the native layer, from showAlert to the callback. Alerts queue up:
 * one is shown while the others wait, and closing it brings up the next. A button press reports an
 * index counted from 1, while cancel and the back key report a cancelled result. An owner token
 * takes an alert down without an answer once its owner is gone. The fixture supplies the stage,
 * the touch helpers and ui, and results collects the answers in order.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/display/rect.h"
#include "engine/display/text.h"
#include "support/native_fixture.h"

namespace engine {
namespace {

struct AlertTest : testing::NativeFixture {
  std::vector<std::string> results;

  // Turns an answer into one line of results, such as \"call 2\" or \"call cancelled\". The
  // callback captures this, so it must not run after the fixture is gone.
  AlertCallback recorder(const std::string& name) {
    return [this, name](const AlertResult& r) {
      results.push_back(name + (r.cancelled() ? " cancelled" : " " + std::to_string(r.index)));
    };
  }

  // The content centre of the alert button labelled `label`, found in the drawn tree.
  std::optional<Point> buttonCentre(const std::string& label) {
    // Alerts are looked up by name in the native layer; the cast relies on that object being a
    // group.
    Group* alert = static_cast<Group*>(stage.nativeLayer().find("alert"));
    if (!alert) return std::nullopt;
    std::optional<Point> found;
    // Walks the groups depth first and does not stop at a hit, so the last text with this label
    // wins. A label that also appears as title or message could therefore be ambiguous.
    std::function<void(Group&)> walk = [&](Group& g) {
      for (std::size_t i = 0; i < g.numChildren(); ++i) {
        DisplayObject* c = g.child(i);
        // Buttons may be nested in further groups, so the search has to recurse.
        if (c->kind() == DisplayObject::Kind::Group) walk(static_cast<Group&>(*c));
        if (c->kind() == DisplayObject::Kind::Text && static_cast<Text*>(c)->text() == label) {
          const Bounds b = c->contentBounds();
          found = Point{(b.xMin + b.xMax) / 2, (b.yMin + b.yMax) / 2};
        }
      }
    };
    walk(*alert);
    return found;
  }
};

TEST_F(AlertTest, TheCallbackGetsTheButtonIndexFromOneOrCancelled) {
  struct Case {
    const char* action;
    const char* expected;
  };
  const Case cases[] = {
      {"是", "call 1"}, {"否", "call 2"}, {"cancel", "call cancelled"}, {"back", "call cancelled"}};
  for (const Case& c : cases) {
    // The cases share one results list, so it is emptied to keep the comparison to a single
    // answer.
    results.clear();
    ui.showAlert("提示", "撥打07-7654321?", {"是", "否"}, recorder("call"));
    const std::string action = c.action;
    if (action == "cancel") {
      EXPECT_TRUE(ui.cancelAlert());
    } else if (action == "back") {
      // The press is consumed but leaves the alert up; closing waits for the release, so the app's
      // handlers get neither half of the key.
      EXPECT_TRUE(ui.handleBackKey(KeyPhase::Down));
      EXPECT_TRUE(ui.currentAlert().has_value());  // the release closes it
      EXPECT_TRUE(ui.handleBackKey(KeyPhase::Up));
    } else {
      EXPECT_TRUE(ui.pressAlertButton(action));
    }
    EXPECT_EQ(results, (std::vector<std::string>{c.expected})) << c.action;
    EXPECT_FALSE(ui.currentAlert().has_value());
  }
  EXPECT_FALSE(ui.handleBackKey(KeyPhase::Up));  // no alert: the app's handlers get the key
  EXPECT_FALSE(ui.pressAlertButton("是"));
}

TEST_F(AlertTest, CurrentAlertDescribesWhatIsUp) {
  ui.showAlert("", "發現新版本,即將開啟Google play進行更新。", {"確定"}, recorder("v"));
  const std::optional<AlertInfo> info = ui.currentAlert();
  ASSERT_TRUE(info.has_value());
  EXPECT_EQ(info->title, "");
  EXPECT_EQ(info->message, "發現新版本,即將開啟Google play進行更新。");
  EXPECT_EQ(info->buttons, (std::vector<std::string>{"確定"}));
  // An unknown label is refused, and the alert stays up without an answer.
  EXPECT_FALSE(ui.pressAlertButton("取消"));
  EXPECT_TRUE(results.empty());
}

TEST_F(AlertTest, ItIsModalAndItsDrawnButtonsAnswerTaps) {
  int below = 0;
  Rect* screen = stage.sceneLayer().add<Rect>(320, 480);
  // With a top-left anchor at the origin the rectangle covers x 0 to 320 and y 0 to 480, so it
  // would catch the taps below if the alert let them through.
  screen->setAnchor(0, 0);
  screen->setTouchListener([&](TouchEvent& ev) {
    if (ev.phase == TouchPhase::Ended) ++below;
    return true;
  });
  TextInputOptions o;
  o.place = NativePlacement{160, 40, 200, 30};
  TextInput* field = ui.addTextField(o);

  ui.showAlert("訊息", "網路異常,請稍候再次嘗試", {"取消", "確定"}, recorder("a"));
  tap(10, 10);
  tapCentre(*field);
  EXPECT_EQ(below, 0);
  // The field was tapped too, and a focus here would mean the touch went past the alert.
  EXPECT_EQ(ui.focus(), nullptr);

  const std::optional<Point> ok = buttonCentre("確定");
  ASSERT_TRUE(ok.has_value());
  // A press that slides off the button presses nothing.
  touch(TouchPhase::Began, ok->x, ok->y);
  // The release keeps the button's x but moves up to y 5, outside the button.
  touch(TouchPhase::Ended, ok->x, 5);
  EXPECT_TRUE(results.empty());
  // The full tap answers with 2, as this is the second label in the list.
  tap(ok->x, ok->y);
  EXPECT_EQ(results, (std::vector<std::string>{"a 2"}));

  // With the alert closed, the same point reaches the screen again and below goes from 0 to 1.
  tap(10, 10);
  EXPECT_EQ(below, 1);
  // A frame has to pass before the tree is checked for the closed alert's drawing.
  advance(20);
  EXPECT_EQ(stage.nativeLayer().find("alert"), nullptr);
}

TEST_F(AlertTest, KeyboardInputIsSwallowedWhileAnAlertIsUp) {
  TextInputOptions o;
  TextInput* field = ui.addTextField(o);
  ui.setFocus(field);
  ui.showAlert("", "確定回報？", {"取消", "確定"}, recorder("r"));
  ui.typeText("x");
  // The field still has the focus, so it would receive the text if the alert did not swallow it.
  ui.pressReturn();
  EXPECT_EQ(field->text(), "");
  ui.pressAlertButton("取消");
  ui.typeText("y");
  EXPECT_EQ(field->text(), "y");
}

TEST_F(AlertTest, AlertsComeUpOneAtATimeInTheOrderAskedFor) {
  ui.showAlert("", "first", {"確定"}, [&](const AlertResult&) {
    results.push_back("first closed");
    // This alert is asked for while second is already waiting, so it queues behind it despite
    // coming from the callback of first.
    ui.showAlert("", "from callback", {"是"}, recorder("third"));
  });
  ui.showAlert("訊息", "second", {"是"}, recorder("second"));
  EXPECT_EQ(ui.currentAlert()->message, "first");
  // The count covers waiting alerts and leaves out the one on screen.
  EXPECT_EQ(ui.queuedAlerts(), 1u);

  ui.pressAlertButton("確定");
  EXPECT_EQ(ui.currentAlert()->message, "second");
  ui.pressAlertButton("是");
  EXPECT_EQ(ui.currentAlert()->message, "from callback");
  ui.pressAlertButton("是");
  EXPECT_EQ(results, (std::vector<std::string>{"first closed", "second 1", "third 1"}));
  EXPECT_FALSE(ui.currentAlert().has_value());
}

TEST_F(AlertTest, AnAlertWhoseOwnerGoesIsTakenDownWithoutItsCallback) {
  auto owner = std::make_unique<Lifetime>();
  ui.showAlert("", "owned", {"是"}, recorder("owned"), owner->token());
  ui.showAlert("", "waiting", {"是"}, recorder("waiting"));
  owner.reset();
  // Ending the owner does not close the alert by itself; the loop has to run before it is taken
  // down and the waiting one comes up.
  advance(20);
  ASSERT_TRUE(ui.currentAlert().has_value());
  EXPECT_EQ(ui.currentAlert()->message, "waiting");
  ui.pressAlertButton("是");
  EXPECT_EQ(results, (std::vector<std::string>{"waiting 1"}));
}

TEST_F(AlertTest, APressAfterTheOwnerWentClosesTheAlertButCallsNoOne) {
  auto owner = std::make_unique<Lifetime>();
  ui.showAlert("", "owned", {"是"}, recorder("owned"), owner->token());
  owner.reset();
  // No frame has run since the owner ended, so the alert is still up: the press closes it and
  // returns true, but the callback is dropped.
  EXPECT_TRUE(ui.pressAlertButton("是"));
  EXPECT_TRUE(results.empty());
  EXPECT_FALSE(ui.currentAlert().has_value());
}

TEST_F(AlertTest, CancellingAWaitingAlertAnswersItAndLeavesTheOneUp) {
  ui.showAlert("", "up", {"是"}, recorder("up"));
  const AlertId waiting = ui.showAlert("", "waiting", {"是"}, recorder("waiting"));
  // Given an id, cancelAlert can reach an alert that is still waiting, and its callback is
  // answered at once.
  EXPECT_TRUE(ui.cancelAlert(waiting));
  EXPECT_EQ(results, (std::vector<std::string>{"waiting cancelled"}));
  EXPECT_EQ(ui.currentAlert()->message, "up");
  EXPECT_EQ(ui.queuedAlerts(), 0u);
}

TEST_F(AlertTest, ControlsMadeWhileAnAlertIsUpStayBelowIt) {
  ui.showAlert("", "m", {"是"}, recorder("a"));
  TextInputOptions o;
  ui.addTextField(o);
  Group& layer = stage.nativeLayer();
  // The last child is drawn on top, so a control added later must be placed below the alert.
  EXPECT_EQ(layer.child(layer.numChildren() - 1)->name(), "alert");
}

// Run under ASan: the alert's drawing goes with the native layer that made it.
TEST_F(AlertTest, AnAlertGoesWithItsNativeUi) {
  auto other = std::make_unique<NativeUi>(stage, log);
  bool called = false;
  other->showAlert("", "離開?", {"是"}, [&](const AlertResult&) { called = true; });
  // The position is taken now because the drawing can no longer be searched once other is
  // destroyed.
  const std::optional<Point> yes = buttonCentre("是");
  ASSERT_TRUE(yes.has_value());
  other.reset();
  EXPECT_EQ(stage.nativeLayer().find("alert"), nullptr);
  // The tap lands where the button was, so a touch listener left behind would run into the
  // destroyed object.
  tap(yes->x, yes->y);
  advance(20);
  EXPECT_FALSE(called);
}

}  // namespace
}  // namespace engine
