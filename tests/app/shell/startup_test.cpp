/*
 * Follows the app from its launch to the index screen with scripted answers and a clock moved by
 * hand. The version and the login are asked for first, the login answer asks for the type and area
 * lists, and the area answer opens index 500 ms later. If the login or the area list fails, the
 * splash stays under a single alert, and its button or a resume runs the chain again from the
 * login. Other tests cover separate state in two apps, the location service, ads and a screen that
 * throws. Answers must be set before the request they are meant for goes out.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "app/shell/splash_scene.h"
#include "tests/app/shell/app_fixture.h"

namespace qinghe::app::testing {
namespace {

using Paths = std::vector<std::string>;

TEST(Startup, VersionAloneThenLoginThenTypesAndAreasTogetherThenIndex) {
  AppFixture f;
  f.answerStartup(/*loginMs=*/30, /*typesMs=*/40, /*areasMs=*/20);
  f.start();
  EXPECT_EQ(f.scenes().currentSceneName(), "load");
  EXPECT_EQ(f.requestedPaths(), (Paths{"version", "user/loginuser"}));
  EXPECT_EQ(f.myapp().county, "高雄市");
  EXPECT_EQ(f.myapp().selectPage, 2);

  // One millisecond before the login answer nothing more may have been asked for, which shows that
  // the lists wait for it.
  f.advance(29);
  EXPECT_EQ(f.requestedPaths().size(), 2u);
  f.advance(1);  // the login answer asks for both lists at once
  EXPECT_EQ(f.requestedPaths(),
            (Paths{"version", "user/loginuser", "meal/test/typename", "meal/test/city"}));
  const auto login = f.http().requestsTo("user/loginuser");
  ASSERT_EQ(login.size(), 1u);
  EXPECT_EQ(login[0].body, R"({"device":"dev1"})");

  // Areas at 50 ms, types at 70 ms, index at 550 ms.
  f.advance(20);
  EXPECT_EQ(f.myapp().areaList.size(), 2u);
  EXPECT_TRUE(f.myapp().typeList.empty());
  f.advance(20);
  EXPECT_EQ(f.myapp().typeList, (OneBased<std::string>{"所有分類", "蛋奶素", "全素食", "素"}));
  // Takes the clock from 70 to 549 ms. The wait of 500 ms counts from the area answer at 50, so
  // the types arriving at 70 do not push index back.
  f.advance(479);
  EXPECT_EQ(f.scenes().currentSceneName(), "load");
  f.advance(1);
  EXPECT_EQ(f.scenes().currentSceneName(), "index");
  EXPECT_EQ(f.app->history(), (std::vector<std::string>{"index"}));
  EXPECT_EQ(f.host().recordingAds().adUnit(), "ad-unit");
}

TEST(Startup, AreasBeforeTypesOpenIndexWithEmptyTypesThatFillLater) {
  AppFixture f;
  f.answerStartup(10, /*typesMs=*/2000, /*areasMs=*/10);
  f.start();
  // Login at 10 ms, areas at 20, so index is due at 520. The types come only at 2010, and the
  // screen has to live with an empty list until then.
  f.advance(520);
  EXPECT_EQ(f.scenes().currentSceneName(), "index");
  EXPECT_TRUE(f.myapp().typeList.empty());
  f.advance(1500);
  // The list counts from 1, so this is its first entry.
  EXPECT_EQ(f.myapp().typeList(1), "所有分類");
  EXPECT_EQ(f.myapp().typeList.size(), 4u);
}

// A failed ASSERT leaves only this helper and not the calling test. The queue check makes sure
// that no second alert waits behind the one on show.
void expectNetworkAlert(AppFixture& f) {
  const auto alert = f.native().currentAlert();
  ASSERT_TRUE(alert.has_value());
  EXPECT_EQ(alert->title, "訊息");
  EXPECT_EQ(alert->message, "網路異常,請稍候再次嘗試");
  EXPECT_EQ(alert->buttons, (std::vector<std::string>{"是"}));
  EXPECT_EQ(f.native().queuedAlerts(), 0u);
}

// Each case lists the requests expected before the alert. A failed login stops the chain before
// the lists; a failed area list shows the alert although the types arrived.
TEST(Startup, AFailedChainShowsTheNetworkAlertWhoseButtonRunsItAgainFromTheLogin) {
  const struct {
    const char* name;
    bool loginFails;
    Paths failed;
  } cases[] = {
      {"login fails", true, {"version", "user/loginuser"}},
      {"area list fails",
       false,
       {"version", "user/loginuser", "meal/test/typename", "meal/test/city"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AppFixture f;
    f.http().succeed("/v1/version", "5");
    if (c.loginFails) {
      f.http().fail("/v1/user/loginuser");
    } else {
      f.http().succeed("/v1/user/loginuser", "{}");
      f.http().succeed("/v1/meal/test/typename", kTypes);
      f.http().fail("/v1/meal/test/city");
    }
    f.start();
    f.advance(1000);
    EXPECT_EQ(f.requestedPaths(), c.failed);
    EXPECT_EQ(f.scenes().currentSceneName(), "load");
    expectNetworkAlert(f);

    // This time every answer comes.
    f.http().succeed("/v1/user/loginuser", "{}", {.delayMs = 10});
    f.http().succeed("/v1/meal/test/typename", kTypes, {.delayMs = 10});
    f.http().succeed("/v1/meal/test/city", kAreas, {.delayMs = 10});
    EXPECT_TRUE(f.native().pressAlertButton("是"));
    EXPECT_FALSE(f.native().currentAlert().has_value());
    Paths again = c.failed;
    // Right after the press only the login is new: the version is not asked for again, and the
    // lists wait for the login answer.
    again.push_back("user/loginuser");
    EXPECT_EQ(f.requestedPaths(), again);
    // The second run needs 10 + 10 + 500 = 520 ms to reach index.
    f.advance(600);
    EXPECT_EQ(f.scenes().currentSceneName(), "index");
    EXPECT_EQ(f.myapp().areaList.size(), 2u);
    EXPECT_EQ(f.myapp().typeList.size(), 4u);
    EXPECT_EQ(f.http().requestsTo("user/loginuser").size(), 2u);
    // After a failed login the first run never got as far as the areas, so only the second run
    // asked for them.
    EXPECT_EQ(f.http().requestsTo("meal/test/city").size(), c.loginFails ? 1u : 2u);
    EXPECT_FALSE(f.host().lifecycle().exitRequested());
  }
}

TEST(Startup, AResumeRunsAFailedChainAgainButNeverASecondOneBesideIt) {
  AppFixture f;
  f.http().succeed("/v1/version", "5");
  f.http().fail("/v1/user/loginuser");
  f.start();
  f.advance(100);
  expectNetworkAlert(f);

  // The resume closes the alert and logs in again; a second resume while that login is on
  // its way starts nothing.
  f.http().succeed("/v1/user/loginuser", "{}", {.delayMs = 300});
  f.http().succeed("/v1/meal/test/typename", kTypes);
  f.http().succeed("/v1/meal/test/city", kAreas);
  f.host().lifecycle().resume();
  EXPECT_FALSE(f.native().currentAlert().has_value());
  f.advance(100);
  f.host().lifecycle().resume();
  // Now 200 ms after the first resume, with its login due at 300: a chain started by the second
  // resume would show as a third login request.
  f.advance(100);
  EXPECT_EQ(f.requestedPaths(), (Paths{"version", "user/loginuser", "user/loginuser"}));
  // Index is due about 500 ms after the login answer at 300, and the clock now reaches 900.
  f.advance(700);
  EXPECT_EQ(f.scenes().currentSceneName(), "index");
  EXPECT_FALSE(f.native().currentAlert().has_value());

  // Once the chain has opened index, a resume asks for nothing of it.
  f.host().lifecycle().resume();
  f.advance(100);
  EXPECT_EQ(f.http().requestsTo("user/loginuser").size(), 2u);
  EXPECT_EQ(f.http().requestsTo("meal/test/city").size(), 1u);
}

TEST(Startup, TheBackKeyCancelsTheAlertWithoutARetryAndThenEndsTheApp) {
  AppFixture f;
  f.http().succeed("/v1/version", "5");
  f.http().fail("/v1/user/loginuser");
  f.start();
  f.advance(100);
  expectNetworkAlert(f);
  // The first full press goes to the alert and only closes it. The unchanged request list below
  // shows that cancelling is not the same as pressing the button.
  EXPECT_TRUE(f.backKey(engine::KeyPhase::Down));
  EXPECT_TRUE(f.backKey());
  f.advance(1000);
  EXPECT_FALSE(f.native().currentAlert().has_value());
  EXPECT_EQ(f.requestedPaths(), (Paths{"version", "user/loginuser"}));
  EXPECT_EQ(f.scenes().currentSceneName(), "load");
  EXPECT_FALSE(f.host().lifecycle().exitRequested());
  EXPECT_TRUE(f.backKey());
  EXPECT_TRUE(f.host().lifecycle().exitRequested());
}

TEST(Startup, UnreachableBackendKeepsTheSpinningSplashUnderOneAlert) {
  AppFixture f;  // nothing answers: every request fails
  f.start();
  // A position comes in too, while nothing answers; it must not add an alert of its own to the one
  // checked below.
  f.test.location().emitPosition(25.03, 121.56);
  f.advance(30000);
  EXPECT_EQ(f.scenes().currentSceneName(), "load");
  auto* splash = dynamic_cast<SplashScene*>(f.scenes().currentScene());
  ASSERT_NE(splash, nullptr);
  ASSERT_NE(splash->spinner(), nullptr);
  EXPECT_TRUE(splash->spinner()->running());
  // running() alone would not show that the picture moves, so the angle is compared over 20 ms.
  const double before = splash->spinner()->rotation();
  f.advance(20);
  EXPECT_NE(splash->spinner()->rotation(), before);
  EXPECT_EQ(f.host().stage().background(), (engine::Color{1, 1, 1, 1}));
  expectNetworkAlert(f);

  // Each press tries once more and fails into one alert again.
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(f.native().pressAlertButton("是"));
    f.advance(100);
    expectNetworkAlert(f);
  }
  // One login from the start and one for each of the three presses.
  EXPECT_EQ(f.http().requestsTo("user/loginuser").size(), 4u);
  EXPECT_TRUE(f.backKey());
  EXPECT_FALSE(f.native().currentAlert().has_value());
  EXPECT_TRUE(f.backKey());
  EXPECT_TRUE(f.host().lifecycle().exitRequested());
}

TEST(Startup, SplashGivesTheGreyBackBehindIndex) {
  AppFixture f;
  f.startToIndex();
  // The test above finds full white under the splash; by the time index is open the stage is grey,
  // 227 of 255 in each colour.
  EXPECT_EQ(f.host().stage().background(), engine::Color::hex(0xE3E3E3));
}

// Both apps live in one process. If they shared state, the two history entries of the first would
// also show up in the second, which is stuck on its splash with an empty history.
TEST(Startup, TwoAppsOnTwoHostsKeepTheirOwnState) {
  AppFixture a;
  AppFixture b(androidDevice());
  a.startToIndex();
  b.http().fail("/v1/user/loginuser");
  b.start();
  b.advance(600);
  a.app->addToBack("about");
  EXPECT_EQ(b.scenes().currentSceneName(), "load");
  EXPECT_TRUE(b.myapp().reSce.empty());
  EXPECT_EQ(a.myapp().reSce.size(), 2u);
}

TEST(Startup, ResumeRestartsTheLocationService) {
  AppFixture f;
  f.startToIndex();
  const services::GPS* before = f.app->gps();
  ASSERT_NE(before, nullptr);
  EXPECT_EQ(f.test.location().starts(), 1);
  f.host().lifecycle().resume();
  f.advance(10);
  EXPECT_EQ(f.test.location().stops(), 1);
  EXPECT_EQ(f.test.location().starts(), 2);
  // Asked for again instead of using the pointer from before, so the test does not rely on the
  // same object surviving the resume.
  ASSERT_NE(f.app->gps(), nullptr);
  EXPECT_TRUE(f.app->gps()->listening());
}

TEST(Startup, ResumeKeepsTheFoundPositionAndTheGeocodingOnItsWay) {
  AppFixture f;
  f.startToIndex();
  f.http().succeed("/maps/api/geocode/json",
                   R"({"results":[{"address_components":[)"
                   R"({"long_name":"信義區","types":["administrative_area_level_3"]}]}]})",
                   {.delayMs = 50});
  f.test.location().emitPosition(25.033, 121.565);
  f.advance(10);
  ASSERT_TRUE(f.app->gps()->find());

  // The resume comes 10 ms after the position and the geocoding answer is due at 50. Dropping the
  // request here would leave towns without the district named in the answer.
  f.host().lifecycle().resume();
  f.advance(100);
  EXPECT_TRUE(f.app->gps()->find());
  EXPECT_EQ(f.myapp().towns, "信義區");
}

TEST(Startup, AnAdErrorBringsUpABanner) {
  AppFixture f;
  f.startToIndex();
  f.host().recordingAds().reportError("no fill");
  f.advance(10);
  // Compared as an optional, so this also fails when no ad is shown at all.
  EXPECT_EQ(f.host().recordingAds().shown(), engine::AdKind::Banner);
  f.app->closeAd();
  EXPECT_FALSE(f.host().recordingAds().shown().has_value());
}

}  // namespace
}  // namespace qinghe::app::testing

namespace qinghe::app::testing {
namespace {

// A screen whose creation fails half-way.
class ThrowingScreen final : public AppScene {
 public:
  using AppScene::AppScene;
  void create(const engine::SceneParams&) override {
    // The entry is made before the throw and is not taken back, which is why the test below finds
    // index in the history.
    addToBack();
    throw std::runtime_error("broken screen");
  }
};

TEST(Startup, AStepThatThrowsEndsQuietlyAndTheAppGoesOn) {
  AppFixture f;
  // Registering the name again puts this screen in place of the app's own index, so the last step
  // of the startup chain is the one that throws.
  f.app->registerScene<ThrowingScreen>("index");
  f.answerStartup();
  f.start();
  f.advance(600);
  EXPECT_EQ(f.app->history(), (std::vector<std::string>{"index"}));
  // Keys are still handled after the exception. The history holds one entry, so the back press
  // that follows ends the app.
  f.host().keys().dispatch({"volumeUp", engine::KeyPhase::Down});
  EXPECT_TRUE(f.backKey());
  EXPECT_TRUE(f.host().lifecycle().exitRequested());
}

}  // namespace
}  // namespace qinghe::app::testing
