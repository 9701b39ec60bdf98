/*
 * Runs the whole app on a test host, with made-up server addresses and scripted answers in place
 * of a network. A test scripts the answers, calls start() and then moves virtual time with
 * advance(), since delays pass only as that time does. startToIndex() does all three for tests
 * that begin on the index screen.
 */
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/shell/app.h"
#include "engine/host/back_key.h"
#include "engine/host/test_host.h"
#include "engine/net/scripted_transport.h"
#include "qinghe/settings.h"
#include "screens/screen_registry.h"

namespace qinghe::app::testing {

inline constexpr const char* kStorePage = "https://store.example/qinghe";

inline AppOptions testOptions() {
  AppOptions o;
  o.myapp.preUrl = "http://backend:8818/v1/";
  o.myapp.youtubeApiBase = "http://yt/youtube/v3/";
  o.myapp.thumbnailBase = "http://thumbs/vi/";
  o.myapp.apiKey = "k";
  o.geocoder.host = "http://geo/";
  o.adUnit = "ad-unit";
  o.analyticsId = "UA-test";
  o.storePageUrl = kStorePage;
  return o;
}

// The default "5" equals the version that answerStartup sends by default; pass another to either
// one to make them differ.
inline engine::DeviceInfo androidDevice(std::string versionCode = "5") {
  return {"dev1", engine::Platform::Android, engine::Hardware::Device, std::move(versionCode),
          "1.0.0"};
}

// One record holds all the types, whereas kAreas has one record per county.
inline constexpr const char* kTypes = R"({"result":[{"typename":["素","蛋奶素","全素食"]}]})";
inline constexpr const char* kAreas =
    R"({"result":[{"county":"高雄市","area":["左營區","三民區"]},{"county":"台北市","area":["中正區"]}]})";

// One app on a test host: virtual time, a scripted backend, a scripted location source.
struct AppFixture {
  explicit AppFixture(engine::DeviceInfo device = androidDevice())
      : test(engine::TestHostOptions{settings::kSourceDir, std::move(device)}),
        app(std::make_unique<App>(test.host(), testOptions())) {
    // The scenes are registered here so that they are known before start() can go to one.
    screens::registerScreens(*app);
  }

  engine::Host& host() { return test.host(); }
  engine::ScriptedTransport& http() { return test.http(); }
  Myapp& myapp() { return app->myapp(); }
  engine::SceneManager& scenes() { return host().scenes(); }
  engine::NativeUi& native() { return host().native(); }

  // Answers for a whole successful start-up; each delay is from its request.
  void answerStartup(engine::TimeMs loginMs = 10, engine::TimeMs typesMs = 10,
                     engine::TimeMs areasMs = 10, std::string version = "5") {
    http().succeed("/v1/version", std::move(version), {.delayMs = 5});
    http().succeed("/v1/user/loginuser", R"({"result":[]})", {.delayMs = loginMs});
    http().succeed("/v1/meal/test/typename", kTypes, {.delayMs = typesMs});
    http().succeed("/v1/meal/test/city", kAreas, {.delayMs = areasMs});
  }

  void start() { app->start(); }
  void advance(engine::TimeMs ms) { test.advance(ms); }

  // Starts with every answer in and waits until `index` is up.
  void startToIndex() {
    answerStartup();
    start();
    // The default delays add up to 35 ms even if the requests run one after another (5 + 10 + 10 +
    // 10); the rest is room for the other start-up steps.
    advance(600);
    // A failed ASSERT leaves only this function, so the calling test runs on unless it checks for
    // the failure.
    ASSERT_EQ(scenes().currentSceneName(), "index");
  }

  // The paths requested so far, in order, without the base URL and query.
  std::vector<std::string> requestedPaths() const {
    std::vector<std::string> paths;
    // The cast is needed because http() is not const; the requests are only read.
    for (const auto& r : const_cast<AppFixture*>(this)->http().requests()) {
      std::string url = r.url;
      // Has to equal `preUrl` in testOptions, or every request would be skipped below as one to
      // another server.
      const std::string base = "http://backend:8818/v1/";
      if (url.rfind(base, 0) != 0) continue;
      url = url.substr(base.size());
      // "meal/test/syssum?User=dev1" gives "meal/test/syssum"; without a "?" find returns npos and
      // the whole path is kept.
      paths.push_back(url.substr(0, url.find('?')));
    }
    return paths;
  }

  bool backKey(engine::KeyPhase phase = engine::KeyPhase::Up) {
    return engine::deliverBackKey(host(), &native(), phase);
  }

  // Declared before `app`, which is built on its host: members are destroyed in reverse order, so
  // the app goes while the host still exists.
  engine::TestHost test;
  std::unique_ptr<App> app;
};

}  // namespace qinghe::app::testing
