/*
 * Runs short flows against the fixture's scene, grouped by kind of step, and checks both what the
 * app received and the exact words of failures. A test reads the outcome from failure(), then
 * looks at the fixture's records, the virtual clock or the JSON and PNG files in outDir. Calls
 * within one test share the runner and the scene, so clock, focus, alerts and typed text carry
 * over from one flow to the next. The last two tests use a bare host and a runner without app,
 * location or network.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <ostream>

#include "engine/display/circle.h"
#include "runner_fixture.h"

namespace engine::testing {
namespace {

struct VisibilityCase {
  const char* text;
  bool visible;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// VisibilityCase. Without it a failing case would be listed as raw bytes.
void PrintTo(const VisibilityCase& c, std::ostream* os) {
  *os << c.text;
}

class RunnerVisibility : public RunnerFixture,
                         public ::testing::WithParamInterface<VisibilityCase> {};

TEST_P(RunnerVisibility, FollowsParentsAlphaContentAreaAndClips) {
  const auto& c = GetParam();
  const std::string yes = std::string("- assertVisible: \"") + c.text + "\"";
  const std::string no = std::string("- assertNotVisible: \"") + c.text + "\"";
  // Each case runs both ways: the true claim has to pass and its opposite has to fail with the
  // right words. An assertion that passed on anything would be caught by the second check.
  EXPECT_EQ(failure(c.visible ? yes : no), "");
  EXPECT_EQ(failure(c.visible ? no : yes), std::string("step 1: \"") + c.text +
                                               (c.visible ? "\" is visible" : "\" is not visible"));
}

// The button's full text is longer than "依評分", so the first case also shows that part of a text is
// enough to match. The last one is the placeholder of an empty field.
INSTANTIATE_TEST_SUITE_P(
    Cases, RunnerVisibility,
    ::testing::Values(VisibilityCase{"依評分", true}, VisibilityCase{"被蓋住", true},
                      VisibilityCase{"隱藏的群組", false}, VisibilityCase{"透明", false},
                      VisibilityCase{"外面", false}, VisibilityCase{"剪掉", false},
                      VisibilityCase{"搜尋店名", true}));

TEST_F(RunnerFixture, AssertsImagesByFile) {
  // A picture can be named by its path or by the file name alone.
  EXPECT_EQ(failure("- assertVisible: {image: images/search_w.png}\n"
                    "- assertVisible: {image: search_w.png}\n"
                    "- assertNotVisible: {image: images/back.png}"),
            "");
  EXPECT_EQ(failure("- assertVisible: {image: images/back.png}"),
            "step 1: image \"images/back.png\" is not visible");
}

TEST_F(RunnerFixture, TapOnTextImageAndPointBeginAndEndAtOnePoint) {
  EXPECT_EQ(failure("- tapOn: 依評分\n- tapOn: {image: images/search_w.png}\n"
                    "- tapOn: {point: [10, 470]}"),
            "");
  EXPECT_EQ(buttonTaps, 1);
  EXPECT_EQ(imageTaps, 1);
  // The taps on the button and the picture went to their own listeners, so these two touches are
  // the begin and end of the tap on the point.
  ASSERT_EQ(backgroundTouches.size(), 2u);
  EXPECT_EQ(backgroundTouches[0].phase, TouchPhase::Began);
  EXPECT_EQ(backgroundTouches[1].phase, TouchPhase::Ended);
  EXPECT_DOUBLE_EQ(backgroundTouches[1].x, 10);
  EXPECT_DOUBLE_EQ(backgroundTouches[1].y, 470);
  EXPECT_EQ(test.clock().now(), 0) << "taps do not move the clock";
}

TEST_F(RunnerFixture, TapFailuresSayWhatWasMissing) {
  // This text is in the scene but outside the content area, and it gets the same message as a text
  // that does not exist.
  EXPECT_EQ(failure("- tapOn: 外面"), "step 1: no visible text or field contains \"外面\"");
  EXPECT_EQ(failure("- tapOn: {image: images/back.png}"),
            "step 1: no visible image \"images/back.png\"");
  // The content area is 320 wide, so x 321 is just past its right edge.
  EXPECT_EQ(failure("- tapOn: {point: [321, 10]}"),
            "step 1: point [321, 10] is outside the content area");
}

TEST_F(RunnerFixture, TappingAFieldFocusesItForTypingAndReturn) {
  std::vector<EditPhase> phases;
  field->setListener([&](const TextInputEvent& ev) { phases.push_back(ev.phase); });
  // Typing does not pick a field by itself; a tap has to focus one first.
  EXPECT_EQ(failure("- inputText: x"), "step 1: no text field has the keyboard focus");
  EXPECT_EQ(failure("- tapOn: 搜尋\n- inputText: 素食館\n- pressKey: backspace\n- pressKey: done"),
            "");
  // Backspace removes one whole character, although each of these takes three bytes in UTF-8.
  EXPECT_EQ(field->text(), "素食");
  // The done key submits but leaves the focus where it was.
  EXPECT_TRUE(field->focused());
  ASSERT_FALSE(phases.empty());
  EXPECT_EQ(phases.front(), EditPhase::Began);
  EXPECT_EQ(phases.back(), EditPhase::Submitted);
  // Three characters typed one at a time, then one deleted.
  EXPECT_EQ(std::count(phases.begin(), phases.end(), EditPhase::Editing), 4);
  // The field no longer shows its placeholder, so this match comes from the text typed above.
  EXPECT_EQ(failure("- tapOn: 素食"), "") << "a field is found by its text too";
}

TEST_F(RunnerFixture, SwipeMovesTheClockByItsDurationAndEndsAtItsTarget) {
  EXPECT_EQ(failure("- swipe: {from: [160, 400], to: [160, 100], duration: 300}"), "");
  EXPECT_EQ(test.clock().now(), 300);
  // Three is the least that includes a move between the begin and the end.
  ASSERT_GE(backgroundTouches.size(), 3u);
  EXPECT_EQ(backgroundTouches.front().phase, TouchPhase::Began);
  EXPECT_DOUBLE_EQ(backgroundTouches.front().y, 400);
  EXPECT_EQ(backgroundTouches.back().phase, TouchPhase::Ended);
  EXPECT_DOUBLE_EQ(backgroundTouches.back().y, 100);
  // The first and last touches are checked above. Between them y may stay the same but not grow,
  // with 1e-9 allowed for rounding, as the finger goes from 400 up to 100.
  for (std::size_t i = 1; i + 1 < backgroundTouches.size(); ++i) {
    EXPECT_EQ(backgroundTouches[i].phase, TouchPhase::Moved);
    EXPECT_LT(backgroundTouches[i].y, backgroundTouches[i - 1].y + 1e-9);
  }
}

TEST_F(RunnerFixture, PinchMovesTwoFingersApartAboutItsCentre) {
  host.multiTouch().enable();
  EXPECT_EQ(failure("- pinch: {center: [160, 240], from: 40, to: 200, duration: 320}"), "");
  EXPECT_EQ(test.clock().now(), 320);
  std::vector<TouchInput> first, second;
  // Both fingers arrive in one list; the touch id separates them, and each part keeps its order in
  // time.
  for (const TouchInput& t : backgroundTouches)
    (t.id == 1 ? first : second).push_back(t);
  ASSERT_GE(first.size(), 3u);
  ASSERT_EQ(first.size(), second.size());
  EXPECT_EQ(first.front().phase, TouchPhase::Began);
  // from and to are distances between the fingers, half on each side of the centre: 40 puts them
  // at 160 - 20 = 140 and 180, and 200 ends at 60 and 260.
  EXPECT_DOUBLE_EQ(first.front().x, 140);
  EXPECT_DOUBLE_EQ(second.front().x, 180);
  EXPECT_EQ(first.back().phase, TouchPhase::Ended);
  EXPECT_DOUBLE_EQ(first.back().x, 60);
  EXPECT_DOUBLE_EQ(second.back().x, 260);
  for (std::size_t i = 0; i < first.size(); ++i) {
    EXPECT_DOUBLE_EQ((first[i].x + second[i].x) / 2, 160) << "the centre stays put";
    EXPECT_DOUBLE_EQ(first[i].y, 240);
    if (i > 0) {
      // The gap may pause but must not shrink, or the app would see a short pinch the other way.
      EXPECT_GE(second[i].x - first[i].x, second[i - 1].x - first[i - 1].x);
    }
  }
}

TEST_F(RunnerFixture, PinchFailsWithoutMultiTouchOrOutsideTheContentArea) {
  EXPECT_EQ(failure("- pinch: {center: [160, 240], from: 40, to: 200}"),
            "step 1: pinch needs two fingers, but the app has not turned multi-touch on");
  // The step is refused before any touch is sent, so the app is not left with a finger down.
  EXPECT_TRUE(backgroundTouches.empty());
  host.multiTouch().enable();
  // Half of 240 is 120, so the left finger would end at 100 - 120 = -20. The start is inside the
  // area, which shows that the end is checked before the first touch.
  EXPECT_EQ(failure("- pinch: {center: [100, 240], from: 40, to: 240}"),
            "step 1: the pinch's fingers leave the content area");
  EXPECT_TRUE(backgroundTouches.empty());
}

TEST_F(RunnerFixture, WaitRunsTimersInVirtualTime) {
  bool fired = false;
  host.loop().after(1000, [&] { fired = true; });
  // The timer is due at 1000, so it must stay quiet at 999 and fire on the very next millisecond.
  // The second flow goes on from the time the first one reached.
  EXPECT_EQ(failure("- wait: 999"), "");
  EXPECT_FALSE(fired);
  EXPECT_EQ(failure("- wait: 1"), "");
  EXPECT_TRUE(fired);
  EXPECT_EQ(test.clock().now(), 1000);
}

TEST_F(RunnerFixture, BackSendsDownThenUp) {
  // The two spellings send the same pair of events, which makes four in all.
  EXPECT_EQ(failure("- back\n- pressKey: back"), "");
  ASSERT_EQ(keys.size(), 4u);
  EXPECT_EQ(keys[0].keyName, "back");
  EXPECT_EQ(keys[0].phase, KeyPhase::Down);
  EXPECT_EQ(keys[1].phase, KeyPhase::Up);
}

TEST_F(RunnerFixture, AlertButtonsArePressedByLabel) {
  std::optional<AlertResult> result;
  EXPECT_EQ(failure("- alert: 是"), "step 1: no alert is up");
  ui.showAlert("訊息", "網路異常,請稍候再次嘗試", {"否", "是"},
               [&](const AlertResult& r) { result = r; });
  // The message of an alert counts as visible text, so the first step passes and the failure is in
  // step 2. A label that is not found leaves the alert up for the next flow to press.
  EXPECT_EQ(failure("- assertVisible: 網路異常\n- alert: 好"),
            "step 2: the alert has no button \"好\" (its buttons: \"否\", \"是\")");
  EXPECT_EQ(failure("- alert: 是"), "");
  ASSERT_TRUE(result);
  // Buttons are counted from 1, so the second one gives 2.
  EXPECT_EQ(result->index, 2);
  EXPECT_EQ(failure("- assertNotVisible: 網路異常"), "");
}

TEST_F(RunnerFixture, BackKeyCancelsAnAlertBeforeTheAppSeesIt) {
  std::optional<AlertResult> result;
  ui.showAlert("", "更新", {"確定"}, [&](const AlertResult& r) { result = r; });
  EXPECT_EQ(failure("- back"), "");
  ASSERT_TRUE(result);
  EXPECT_TRUE(result->cancelled());
  // The fixture's handler takes any key it is given, so an empty list proves that the alert used
  // up the back key.
  EXPECT_TRUE(keys.empty());
}

TEST_F(RunnerFixture, LocationStepsReachTheListenerAndStayForRestarts) {
  location.start([&](const LocationEvent& ev) { locations.push_back(ev); });
  EXPECT_EQ(failure("- setLocation: {latitude: 25.03, longitude: 121.56}\n- locationError"), "");
  ASSERT_EQ(locations.size(), 2u);
  EXPECT_DOUBLE_EQ(locations[0].latitude, 25.03);
  EXPECT_DOUBLE_EQ(locations[0].longitude, 121.56);
  EXPECT_TRUE(locations[1].isError());
  location.stop();
  location.start([&](const LocationEvent& ev) { locations.push_back(ev); });
  // A wait of zero leaves the clock where it is, and by its end the new listener must have heard
  // the last setting, which was the error.
  EXPECT_EQ(failure("- wait: 0"), "");
  ASSERT_EQ(locations.size(), 3u);
  EXPECT_TRUE(locations[2].isError()) << "a restart reports the setting again";
}

TEST_F(RunnerFixture, NetworkStepsSwitchTheClient) {
  EXPECT_EQ(failure("- network: off"), "");
  EXPECT_EQ(network.state(), NetworkState::Off);
  EXPECT_EQ(failure("- network: hold"), "");
  EXPECT_EQ(network.state(), NetworkState::Hold);
  EXPECT_EQ(failure("- network: on"), "");
  EXPECT_EQ(network.state(), NetworkState::On);
}

TEST_F(RunnerFixture, ResumeReachesTheListeners) {
  EXPECT_EQ(failure("- resume\n- resume"), "");
  EXPECT_EQ(resumes, 2);
}

TEST_F(RunnerFixture, ScreenshotAndTreeAreWrittenUnderTheOutFolder) {
  // The steps add the extension when it is missing: "shot" becomes shot.png, while "tree.json"
  // keeps its name.
  EXPECT_EQ(failure("- takeScreenshot: shot\n- dumpTree: tree.json"), "");
  EXPECT_TRUE(std::filesystem::is_regular_file(outDir + "/shot.png"));
  std::ifstream in(outDir + "/tree.json");
  const auto tree = nlohmann::json::parse(in);
  EXPECT_EQ(tree["scene"], "index");
  // The fixture's overlay name is empty, and the tree writes that as null rather than as an empty
  // string.
  EXPECT_TRUE(tree["overlay"].is_null());
  EXPECT_EQ(tree["history"], nlohmann::json::array({"index"}));
  EXPECT_TRUE(tree["alert"].is_null());
  ASSERT_EQ(tree["fields"].size(), 1u);
  EXPECT_EQ(tree["fields"][0]["placeholder"], "搜尋店名");
  // The field is placed by its centre at 160 with a width of 200, and the tree gives the left
  // edge, 60.
  EXPECT_EQ(tree["fields"][0]["x"], 60);
  EXPECT_EQ(tree["fields"][0]["width"], 200);
  bool covered = false, hidden = false;
  // The tree follows the same rule as assertVisible: covered text is listed, while text in a
  // hidden group or outside the content area is not.
  for (const auto& t : tree["texts"]) {
    covered = covered || t["text"] == "被蓋住";
    hidden = hidden || t["text"] == "隱藏的群組" || t["text"] == "外面";
  }
  EXPECT_TRUE(covered);
  EXPECT_FALSE(hidden);
  ASSERT_EQ(tree["images"].size(), 1u);
  EXPECT_EQ(tree["images"][0]["file"], "images/search_w.png");
  EXPECT_EQ(tree["images"][0]["x"], 275);
}

TEST_F(RunnerFixture, ACircleFilledWithAPictureCountsAsThatImage) {
  Group& layer = host.stage().sceneLayer();
  auto* avatar = layer.add<Circle>(20);
  avatar->setPosition(40, 440);
  avatar->setFillImage("Icon-xxxhdpi.png");
  int avatarTaps = 0;
  avatar->setTouchListener([&](TouchEvent& ev) {
    if (ev.phase == TouchPhase::Ended) ++avatarTaps;
    return true;
  });
  // This circle has only a plain fill, and it must not add an entry to the images counted below.
  layer.add<Circle>(10)->setPosition(100, 440);
  EXPECT_EQ(failure("- assertVisible: {image: Icon-xxxhdpi.png}\n"
                    "- tapOn: {image: Icon-xxxhdpi.png}\n- dumpTree: avatar"),
            "");
  EXPECT_EQ(avatarTaps, 1);
  std::ifstream in(outDir + "/avatar.json");
  const auto tree = nlohmann::json::parse(in);
  // The fixture's search picture comes first and the avatar second. With a radius of 20 around
  // (40, 440), its box starts at (20, 420) and is 40 wide.
  ASSERT_EQ(tree["images"].size(), 2u) << "a circle without a picture is no image";
  EXPECT_EQ(tree["images"][1]["file"], "Icon-xxxhdpi.png");
  EXPECT_EQ(tree["images"][1]["x"], 20);
  EXPECT_EQ(tree["images"][1]["y"], 420);
  EXPECT_EQ(tree["images"][1]["width"], 40);
  avatar->setFill(Color{1, 0, 0, 1});
  EXPECT_EQ(failure("- assertNotVisible: {image: Icon-xxxhdpi.png}"), "")
      << "a colour fill replaces the picture";
}

TEST_F(RunnerFixture, TheTreeShowsTheAlertThatIsUpAndWhichFieldHasTheFocus) {
  ui.showAlert("訊息", "網路異常", {"否", "是"}, [](const AlertResult&) {});
  // One flow writes both trees: the first while the alert is up, the second after it has been
  // dismissed and the field tapped.
  EXPECT_EQ(failure("- dumpTree: alert\n- alert: 否\n- tapOn: 搜尋店名\n- dumpTree: focused"), "");
  std::ifstream withAlert(outDir + "/alert.json");
  const auto up = nlohmann::json::parse(withAlert);
  EXPECT_EQ(up["alert"], nlohmann::json({{"title", "訊息"},
                                         {"message", "網路異常"},
                                         {"buttons", nlohmann::json::array({"否", "是"})}}));
  bool messageListed = false;
  for (const auto& t : up["texts"])
    messageListed = messageListed || t["text"] == "網路異常";
  EXPECT_TRUE(messageListed) << "the alert's texts are visible texts";
  // The field is listed while the alert is up, but it has no focus until the tap.
  EXPECT_FALSE(up["fields"][0]["focused"]);
  std::ifstream afterTap(outDir + "/focused.json");
  const auto focused = nlohmann::json::parse(afterTap);
  EXPECT_TRUE(focused["alert"].is_null());
  EXPECT_TRUE(focused["fields"][0]["focused"]);
  EXPECT_TRUE(focused["fields"][0]["visible"]);
}

TEST_F(RunnerFixture, AfterTheAppEndsOnlyScreenshotsAndTreesStillWork) {
  host.lifecycle().requestExit();
  // The first two steps still work after the exit, so a flow can record how the app ended; the tap
  // is refused as step 3 and never reaches the button.
  EXPECT_EQ(failure("- dumpTree: after\n- takeScreenshot: after\n- tapOn: 依評分"),
            "step 3: app has exited");
  std::ifstream in(outDir + "/after.json");
  const auto tree = nlohmann::json::parse(in);
  EXPECT_EQ(tree["platformLog"], nlohmann::json::array({"exit"}));
  EXPECT_EQ(buttonTaps, 0);
}

TEST_F(RunnerFixture, AnUnhandledBackKeyOnTheLastScreenEndsTheApp) {
  TestHost bare;
  // The three null pointers stand for the app, the location source and the network. No key handler
  // is registered on this host, so nothing takes the back key.
  FlowRunner plain(bare.host(), bare.text(), bare.clock(), nullptr, nullptr, nullptr);
  const auto flow = parseFlow("- back\n- wait: 10\n");
  const auto f = plain.run(flow.steps);
  ASSERT_TRUE(f);
  // The back step itself succeeds; the exit is reported by the step after it, counted from 1.
  EXPECT_EQ(f->step, 2u);
  EXPECT_EQ(f->message, "app has exited");
  EXPECT_EQ(bare.host().log().lines(), std::vector<std::string>{"exit"});
}

TEST_F(RunnerFixture, StepsThatNeedTheAppsPartsFailWithoutThem) {
  TestHost bare;
  FlowRunner plain(bare.host(), bare.text(), bare.clock(), nullptr, nullptr, nullptr);
  // runStep returns only the message, without the "step 1: " that failure() puts in front. at(0)
  // throws if the text gave no step, so a parse error cannot go unnoticed.
  EXPECT_EQ(plain.runStep(parseFlow("- alert: 是").steps.at(0)), "no alert is up");
  EXPECT_EQ(plain.runStep(parseFlow("- locationError").steps.at(0)),
            "this run has no location source that a flow can drive");
  EXPECT_EQ(plain.runStep(parseFlow("- network: off").steps.at(0)),
            "this run has no network that a flow can switch");
}

}  // namespace
}  // namespace engine::testing
