/*
 * Exercises the device-facing services without a device: ads, analytics, exit and resume, keys,
 * device info and the multi-touch switch. The fixture gives the ads, key and lifecycle objects one
 * event loop on a virtual clock, so queued work waits until a test pumps the loop. Calls meant for
 * the platform end up as text lines in one log, which is compared in call order. Listeners may be
 * bound to a Lifetime through its token, and destroying that owner silences them.
 */
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/device/ads.h"
#include "engine/device/analytics.h"
#include "engine/device/app_lifecycle.h"
#include "engine/device/device_info.h"
#include "engine/device/keys.h"
#include "engine/device/multitouch.h"
#include "engine/device/platform_log.h"

namespace engine {
namespace {

// The loop is constructed from the clock, so clock has to stay declared before it.
struct DeviceFixture : ::testing::Test {
  VirtualClock clock;
  EventLoop loop{clock};
  PlatformLog log;
};

TEST_F(DeviceFixture, PlatformCallsAppendOneLineEach) {
  std::vector<std::string> echoed;
  log.setListener([&](const std::string& line) { echoed.push_back(line); });
  RecordingAds ads(loop, log);
  RecordingAnalytics analytics(log);
  AppLifecycle app(loop, log);
  int exits = 0;
  app.setExitListener([&] { ++exits; });

  analytics.init("UA-1", "3f2a9c", AnalyticsMode::Test);
  ads.show(AdKind::Banner);
  ads.show(AdKind::Interstitial);
  // A second show replaces the first ad directly, with no closeAd line in between.
  EXPECT_EQ(ads.shown(), AdKind::Interstitial);
  ads.hide();
  EXPECT_EQ(ads.shown(), std::nullopt);
  app.requestExit();
  // The repeated request is logged again, but the exit listener hears just the first: two exit
  // lines, exits == 1.
  app.requestExit();
  // The newline comes out as a space, which keeps one call to one log line.
  log.append("share 青禾坊\nnext | http://x");

  const std::vector<std::string> expected = {"analytics init 3f2a9c",
                                             "showAd banner",
                                             "showAd interstitial",
                                             "closeAd",
                                             "exit",
                                             "exit",
                                             "share 青禾坊 next | http://x"};
  EXPECT_EQ(log.lines(), expected);
  EXPECT_EQ(echoed, expected);
  EXPECT_EQ(exits, 1);
  EXPECT_TRUE(app.exitRequested());
  EXPECT_EQ(analytics.mode(), AnalyticsMode::Test);
}

TEST_F(DeviceFixture, AdErrorsReachTheListenerWhileItsOwnerLives) {
  RecordingAds ads(loop, log);
  auto owner = std::make_unique<Lifetime>();
  int errors = 0;
  ads.init(
      "unit", [&](const AdEvent& e) { errors += e.isError ? 1 : 0; }, owner->token());
  ads.reportError("no fill");
  // reportError only queues the event; the listener runs in the pump that follows.
  EXPECT_EQ(errors, 0);
  loop.pump();
  EXPECT_EQ(errors, 1);
  owner.reset();
  ads.reportError("no fill");
  loop.pump();
  EXPECT_EQ(errors, 1);
}

TEST_F(DeviceFixture, KeyHandlersAreAskedNewestFirstUntilOneHandles) {
  KeyEvents keys(loop);
  std::vector<std::string> calls;
  keys.addHandler([&](const KeyEvent& e) {
    calls.push_back("app " + e.keyName + " " + std::string(keyPhaseName(e.phase)));
    return e.keyName == "back";
  });
  auto screen = std::make_unique<Lifetime>();
  keys.addHandler(
      [&](const KeyEvent& e) {
        calls.push_back("screen " + e.keyName);
        return e.keyName == "back" && e.phase == KeyPhase::Up;
      },
      screen->token());
  // Added last, so it is asked first for back Up. Its exception counts as not handled, and the
  // question passes on to the screen handler.
  const KeyHandlerId throwing =
      keys.addHandler([](const KeyEvent&) -> bool { throw std::runtime_error("bad handler"); });

  EXPECT_TRUE(keys.dispatch({"back", KeyPhase::Up}));
  keys.removeHandler(throwing);
  // The screen handler accepts back on Up alone, so it records this Down, returns false, and the
  // app handler takes it.
  EXPECT_TRUE(keys.dispatch({"back", KeyPhase::Down}));
  EXPECT_FALSE(keys.dispatch({"volumeUp", KeyPhase::Up}));
  // With its owner gone the screen handler drops out, and the last back Up goes straight to the
  // app handler.
  screen.reset();
  EXPECT_TRUE(keys.dispatch({"back", KeyPhase::Up}));
  EXPECT_EQ(calls, (std::vector<std::string>{"screen back", "screen back", "app back down",
                                             "screen volumeUp", "app volumeUp up", "app back up"}));
}

TEST_F(DeviceFixture, ResumeReachesLiveListenersOnly) {
  AppLifecycle app(loop, log);
  int appResumes = 0;
  int screenResumes = 0;
  app.addResumeListener([&] { ++appResumes; });
  auto screen = std::make_unique<Lifetime>();
  app.addResumeListener([&] { ++screenResumes; }, screen->token());
  app.resume();
  screen.reset();
  app.resume();
  EXPECT_EQ(appResumes, 2);
  EXPECT_EQ(screenResumes, 1);
  EXPECT_TRUE(log.lines().empty());
}

TEST(DeviceInfo, DesktopAnswersAreStableAndNamed) {
  const DeviceInfo info = desktopDeviceInfo("1.0.0");
  EXPECT_EQ(platformName(info.platform), "Android");
  EXPECT_EQ(platformName(Platform::IOS), "iOS");
  EXPECT_FALSE(info.isSimulator());
  EXPECT_EQ(info.androidVersionCode, "1");
  EXPECT_EQ(info.appVersion, "1.0.0");
  EXPECT_EQ(info.deviceId.size(), 16u);
  // A second query must give the same id, since callers may use it to recognise the device.
  EXPECT_EQ(info.deviceId, desktopDeviceId());
}

TEST(MultiTouchSwitch, ChangesReachTheListenerOnce) {
  MultiTouchSwitch touch;
  std::vector<TouchDelivery> seen;
  touch.setListener([&](TouchDelivery d) { seen.push_back(d); });
  EXPECT_FALSE(touch.enabled());
  touch.enable();
  touch.enable();
  EXPECT_TRUE(touch.enabled());
  // The second enable changes nothing, so a single entry is expected.
  EXPECT_EQ(seen, std::vector<TouchDelivery>{TouchDelivery::MultiTouch});
}

}  // namespace
}  // namespace engine
