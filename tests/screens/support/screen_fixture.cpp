/*
 * Runs one app on a test host in virtual time and gives screen tests the means to script the
 * backend, touch the screen and read what is drawn. A test queues answers by URL pattern, calls
 * boot() to get through start-up, then moves the screen with touches and keys. Nothing happens
 * between two calls of advance(), so the gestures advance the clock themselves, in 16 ms frames.
 * Requests are read back from the host's transport, and visible texts are collected afresh from
 * the stage at each call.
 */
#include "tests/screens/support/screen_fixture.h"

#include "engine/display/stage.h"
#include "engine/host/back_key.h"
#include "engine/runner/visible_tree.h"
#include "screens/screen_registry.h"

namespace qinghe::testing {

namespace {

nlohmann::json component(const std::string& name, const std::string& type) {
  return {{"long_name", name}, {"types", {type}}};
}

}  // namespace

nlohmann::json StoreJson::toJson() const {
  // `scoresum` repeats score and `q` is a fixed text, so a test that needs other values must
  // change the returned JSON.
  nlohmann::json j = {{"_key", key},        {"name", name},       {"type", type},
                      {"phone", phone},     {"address", address}, {"distance", distance},
                      {"closed2", closed2}, {"score", score},     {"scoresum", score},
                      {"q", "22.6+120.3"}};
  return j;
}

std::string listAnswer(const std::vector<nlohmann::json>& records, const std::string& next,
                       long sum) {
  nlohmann::json answer = {{"result", records}, {"nextPageToken", next}};
  // A sum of 0 is still written; a negative one leaves the key out, which a reader can tell from
  // zero.
  if (sum >= 0) answer["sum"] = sum;
  return answer.dump();
}

std::vector<nlohmann::json> storeRecords(int n, const std::string& prefix) {
  std::vector<nlohmann::json> out;
  for (int i = 1; i <= n; ++i) {
    StoreJson s;
    s.key = prefix + std::to_string(i);
    s.name = "店家" + prefix + std::to_string(i);
    // Distances grow with the index, so the third record lies at 300.
    s.distance = 100 * i;
    out.push_back(s.toJson());
  }
  return out;
}

ScreenFixture::ScreenFixture() : ScreenFixture(engine::TestHostOptions{}.device) {}

// host_ is declared before app_, so the host is complete when the app is built on it. Keep that
// order in the class.
ScreenFixture::ScreenFixture(engine::DeviceInfo device)
    : host_(engine::TestHostOptions{QINGHE_SOURCE_DIR, std::move(device)}),
      app_(std::make_unique<app::App>(host_.host())) {
  screens::registerScreens(*app_);
}

ScreenFixture::~ScreenFixture() {
  // The app goes while its host still stands.
  app_.reset();
}

void ScreenFixture::boot(const BootOptions& options) {
  // These answers are queued before start(), so that the requests of start-up find them waiting.
  answer("version", "1");
  answer("loginuser", "{}");
  answer("typename", nlohmann::json{{"result", {{{"typename", options.types}}}}}.dump());
  answer(
      "meal/test/city",
      nlohmann::json{{"result", {{{"county", "高雄市"}, {"area", {"左營區", "三民區"}}}}}}.dump());
  // geocodingFails counts only together with Location::Found; with Off, no geocoding answer is
  // queued at all.
  if (options.location == Location::Found && options.geocodingFails) {
    fail("maps/api/geocode");
  } else if (options.location == Location::Found) {
    const nlohmann::json geocode = {
        {"results",
         {{{"address_components",
            {component(options.number, "street_number"), component(options.route, "route"),
             component(options.town, "administrative_area_level_3"),
             component(options.county, "administrative_area_level_1")}}}}}};
    answer("maps/api/geocode", geocode.dump());
  }
  app_->start();
  if (options.location == Location::Found)
    host_.location().emitPosition(options.latitude, options.longitude);
  // The areas arrive at once; `index` follows 500 ms later.
  advance(520);
}

void ScreenFixture::answer(const std::string& pattern, const std::string& body,
                           engine::TimeMs delayMs) {
  http().succeed(pattern, body, engine::AnswerOptions{.delayMs = delayMs});
}

void ScreenFixture::fail(const std::string& pattern) {
  http().fail(pattern);
}

std::vector<nlohmann::json> ScreenFixture::bodiesTo(const std::string& pattern) {
  std::vector<nlohmann::json> out;
  // Parsing runs without exceptions, so a body that is not JSON still takes its place and the
  // entries keep step with urlsTo().
  for (const auto& r : host_.http().requestsTo(pattern))
    out.push_back(nlohmann::json::parse(r.body, nullptr, false));
  return out;
}

std::vector<std::string> ScreenFixture::urlsTo(const std::string& pattern) {
  std::vector<std::string> out;
  for (const auto& r : host_.http().requestsTo(pattern))
    out.push_back(r.url);
  return out;
}

bool ScreenFixture::press(double x, double y, engine::TouchId id) {
  return host_.touch().dispatch(
      engine::TouchInput{engine::TouchPhase::Began, id, x, y, host_.clock().now()});
}

bool ScreenFixture::moveTo(double x, double y, engine::TouchId id) {
  return host_.touch().dispatch(
      engine::TouchInput{engine::TouchPhase::Moved, id, x, y, host_.clock().now()});
}

bool ScreenFixture::release(double x, double y, engine::TouchId id) {
  return host_.touch().dispatch(
      engine::TouchInput{engine::TouchPhase::Ended, id, x, y, host_.clock().now()});
}

void ScreenFixture::tap(double x, double y) {
  press(x, y);
  advance(16);
  release(x, y);
  advance(16);
}

void ScreenFixture::tapOn(const engine::DisplayObject& obj) {
  // The object must be on the screen already: nothing is scrolled, and the tap lands on whatever
  // lies at the centre. A box from 100 to 200 is hit at 150.
  const engine::Bounds b = obj.contentBounds();
  tap((b.xMin + b.xMax) / 2, (b.yMin + b.yMax) / 2);
}

void ScreenFixture::drag(double x0, double y0, double x1, double y1, int steps) {
  press(x0, y0);
  for (int i = 1; i <= steps; ++i) {
    advance(16);
    // Each point is worked out from the start, so no rounding adds up and the last move lands on
    // the end point. From y 300 to 200 in 10 steps, the moves go to 290, 280 and so on to 200, and
    // the whole drag takes 12 frames, 192 ms.
    moveTo(x0 + (x1 - x0) * i / steps, y0 + (y1 - y0) * i / steps);
  }
  advance(16);
  release(x1, y1);
  advance(16);
}

void ScreenFixture::backKey() {
  engine::deliverBackKey(host_.host(), &host_.host().native(), engine::KeyPhase::Down);
  engine::deliverBackKey(host_.host(), &host_.host().native(), engine::KeyPhase::Up);
  advance(16);
}

std::vector<std::string> ScreenFixture::visibleTexts() {
  std::vector<std::string> out;
  for (const auto& t : engine::collectVisible(stage()).texts)
    out.push_back(t.text);
  return out;
}

bool ScreenFixture::showsText(const std::string& text) {
  return visibleText(text) != nullptr;
}

const engine::Text* ScreenFixture::visibleText(const std::string& text) {
  for (const auto& t : engine::collectVisible(stage()).texts) {
    // With several equal texts, the first one drawn is returned. The object belongs to the stage,
    // so don't keep the pointer after the scene changes.
    if (t.text == text) return t.object;
  }
  return nullptr;
}

}  // namespace qinghe::testing
