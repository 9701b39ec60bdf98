/*
 * Puts one known scene on a TestHost and connects a FlowRunner to it, with the fixture itself as
 * the app that the runner asks for scene and history. Tests pass YAML to run or failure; listeners
 * set up in SetUp record what reached the app in plain fields that the tests then read. A new
 * fixture is made for each test, so the records start empty.
 */
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/device/location.h"
#include "engine/display/group.h"
#include "engine/display/image.h"
#include "engine/display/rect.h"
#include "engine/display/text.h"
#include "engine/host/app_probe.h"
#include "engine/host/test_host.h"
#include "engine/native/native_ui.h"
#include "engine/net/scripted_transport.h"
#include "engine/net/switchable_http_client.h"
#include "engine/runner/flow.h"
#include "engine/runner/flow_runner.h"

namespace engine::testing {

// A small test scene on a TestHost: a full-screen background that records every touch, a
// text button, an image button, a text field and texts that are hidden in each way visibility
// can fail (or covered, which still counts as visible).
struct RunnerFixture : ::testing::Test, AppProbe {
  TestHost test{TestHostOptions{QINGHE_SOURCE_DIR}};
  // Members are initialised in the order they are declared. host and ui refer into test, location
  // and network use the host's loop, and runner takes the addresses of the last two, so it has to
  // come after them.
  Host& host = test.host();
  NativeUi& ui = host.native();
  FixedLocationSource location{host.loop()};
  std::string outDir = ::testing::TempDir() + "runner-" +
                       ::testing::UnitTest::GetInstance()->current_test_info()->name();
  SwitchableHttpClient network{host.loop(), std::make_unique<ScriptedTransport>(host.loop())};
  FlowRunner runner{host,
                    test.text(),
                    test.clock(),
                    this,
                    &location,
                    &network,
                    FlowRunnerOptions{outDir, 1, 5000}};

  std::vector<TouchInput> backgroundTouches;
  int buttonTaps = 0;
  int imageTaps = 0;
  std::vector<KeyEvent> keys;
  int resumes = 0;
  std::vector<LocationEvent> locations;
  TextInput* field = nullptr;
  std::string scene = "index";
  std::vector<std::string> historyList{"index"};

  std::string sceneName() const override { return scene; }
  std::string overlayName() const override { return ""; }
  std::vector<std::string> history() const override { return historyList; }
  NativeUi* nativeUi() const override { return &ui; }

  Text* text(Group& g, const std::string& s, double x, double y) {
    auto* t = g.add<Text>(s);
    t->setPosition(x, y);
    return t;
  }

  void SetUp() override {
    Group& layer = host.stage().sceneLayer();
    auto* bg = layer.add<Rect>(320, 480);
    bg->setAnchor(0, 0);
    // This sees only touches that nothing above it took. The buttons return true from their
    // listeners, so taps on them are not recorded here.
    bg->setTouchListener([this](TouchEvent& ev) {
      backgroundTouches.push_back(TouchInput{ev.phase, ev.id, ev.x, ev.y, ev.time});
      return true;
    });
    auto* button = text(layer, "依評分排序", 100, 100);
    button->setTouchListener([this](TouchEvent& ev) {
      if (ev.phase == TouchPhase::Ended) ++buttonTaps;
      return true;
    });
    auto* image = layer.add<Image>("images/search_w.png", 30, 30);
    // Positions are centres unless the anchor is changed: with a width of 30 the left edge is 290
    // - 15 = 275, the value the tree test expects.
    image->setPosition(290, 25);
    image->setTouchListener([this](TouchEvent& ev) {
      if (ev.phase == TouchPhase::Ended) ++imageTaps;
      return true;
    });
    auto* hidden = layer.add<Group>();
    hidden->setVisible(false);
    // The text itself is visible; only its parent is hidden.
    text(*hidden, "隱藏的群組", 160, 200);
    text(layer, "透明", 160, 220)->setAlpha(0);
    // The content area is 320 wide, so x 500 puts this text fully to its right.
    text(layer, "外面", 500, 220);
    text(layer, "被蓋住", 160, 300);
    auto* cover = layer.add<Rect>(100, 40, Color{0, 0, 1, 1});
    cover->setPosition(160, 300);
    auto* clip = layer.add<Container>(100, 20);
    clip->setPosition(160, 400);
    // At y 40 in a container only 20 high, the text is cut off completely.
    text(*clip, "剪掉", 0, 40);

    TextInputOptions options;
    // The placement is also given by its centre, so the left edge is 160 - 100 = 60.
    options.place = NativePlacement{160, 350, 200, 30};
    options.placeholder = "搜尋店名";
    field = ui.addTextField(options);

    // Returning true marks the key as handled. An unhandled back key would end the app, and later
    // steps would then fail.
    host.keys().addHandler([this](const KeyEvent& ev) {
      keys.push_back(ev);
      return true;
    });
    host.lifecycle().addResumeListener([this] { ++resumes; });
  }

  // Runs the flow text; fails the test when it cannot be read.
  std::optional<FlowFailure> run(const std::string& yaml) {
    const FlowParseResult flow = parseFlow(yaml);
    EXPECT_TRUE(flow.ok()) << flow.error;
    return runner.run(flow.steps);
  }
  // Success is the empty string and a failure reads like "step 1: no alert is up", so one
  // EXPECT_EQ covers both the step and its message.
  std::string failure(const std::string& yaml) {
    const auto f = run(yaml);
    return f ? "step " + std::to_string(f->step) + ": " + f->message : "";
  }
};

}  // namespace engine::testing
