#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/shell/app.h"
#include "engine/display/display_object.h"
#include "engine/display/text.h"
#include "engine/host/test_host.h"

namespace qinghe::testing {

// A store record as the backend sends it inside `result`; fields not given are left out.
struct StoreJson {
  std::string key = "k1";
  std::string name = "青禾坊蔬食";
  std::vector<std::string> type = {};
  std::string phone = "07-1234567";
  std::string address = "高雄市左營區博愛二路1號";
  nlohmann::json distance = 523;
  int closed2 = 0;
  double score = 4;

  nlohmann::json toJson() const;
};

// A list answer: `result` with the records, `nextPageToken` and `sum` (left out when < 0).
std::string listAnswer(const std::vector<nlohmann::json>& records, const std::string& next = "",
                       long sum = -1);
// n records keyed prefix + 1 .. prefix + n.
std::vector<nlohmann::json> storeRecords(int n, const std::string& prefix = "s");

// How start-up finds the device's position.
enum class Location { Off, Found };

struct BootOptions {
  Location location = Location::Off;
  // The position reported when found.
  double latitude = 25.033;
  double longitude = 121.565;
  // What the reverse geocoding answers: county, town, road and number; the address
  // becomes road + number + "號". An empty one names nothing.
  std::string county = "台北市";
  std::string town = "信義區";
  std::string route = "信義路五段";
  std::string number = "7";
  // The backend's restaurant types.
  std::vector<std::string> types = {"蛋奶素", "全素", "五辛素"};
  // The reverse geocoding fails instead of answering.
  bool geocodingFails = false;
};

// One app on a TestHost (virtual time, scripted backend and location) for screen tests,
// with helpers to answer the backend, touch the screen and read what it shows.
class ScreenFixture : public ::testing::Test {
 protected:
  ScreenFixture();
  // The app on a device of this kind (platform, simulator).
  explicit ScreenFixture(engine::DeviceInfo device);
  ~ScreenFixture() override;

  app::App& app() { return *app_; }
  app::Myapp& myapp() { return app_->myapp(); }
  engine::ScriptedTransport& http() { return host_.http(); }
  engine::Stage& stage() { return host_.stage(); }
  engine::TestHost& testHost() { return host_; }
  void advance(engine::TimeMs ms) { host_.advance(ms); }

  // Runs start-up with scripted answers for the version check, the login, the types, the
  // areas and (when the position is found) the geocoding, until the splash has handed over
  // to `index`. Answers for the store lists are up to the test, queued before or after.
  void boot(const BootOptions& options = {});

  // Answers the next request whose URL contains pattern.
  void answer(const std::string& pattern, const std::string& body, engine::TimeMs delayMs = 0);
  void fail(const std::string& pattern);
  // The JSON bodies of the requests to pattern, oldest first (null for bodies that are not).
  std::vector<nlohmann::json> bodiesTo(const std::string& pattern);
  std::vector<std::string> urlsTo(const std::string& pattern);

  // Touches, in content units; each phase is dispatched at the current virtual time.
  bool press(double x, double y, engine::TouchId id = 1);
  bool moveTo(double x, double y, engine::TouchId id = 1);
  bool release(double x, double y, engine::TouchId id = 1);
  // Press and release at one point, with a frame between.
  void tap(double x, double y);
  // Taps the centre of obj's box on the content area.
  void tapOn(const engine::DisplayObject& obj);
  // From (x0, y0) to (x1, y1) in steps moves, one frame apart, then releases.
  void drag(double x0, double y0, double x1, double y1, int steps = 10);
  // The hardware back key, down and up, then a frame.
  void backKey();

  // Texts drawn now (visible, inside the screen and their clips), in drawing order.
  std::vector<std::string> visibleTexts();
  bool showsText(const std::string& text);
  // The visible text object that reads exactly text, or null.
  const engine::Text* visibleText(const std::string& text);

  std::string sceneName() const { return app_->sceneName(); }
  std::string overlayName() const { return app_->overlayName(); }

 private:
  engine::TestHost host_;
  std::unique_ptr<app::App> app_;
};

}  // namespace qinghe::testing
