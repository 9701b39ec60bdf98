/*
 * Checks how geocoding answers are read and how the GPS service uses them. The ReverseGeocode and
 * ForwardGeocode tests pass JSON text straight to the reading functions. The others share
 * GpsFixture: a position emitted by the scripted source goes into myapp and sets off a geocoding
 * request, and the scripted answer then fills in the place names. Source, transport and service
 * run on one event loop under virtual time, so effects are checked after settle() has moved the
 * clock on.
 */
#include "services/gps.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>

#include "engine/core/clock.h"
#include "engine/core/event_loop.h"
#include "engine/device/location.h"
#include "engine/net/scripted_transport.h"
#include "services/geocoding.h"
#include "services_fixture.h"

namespace qinghe::services {
namespace {

using json::Json;

// Scripted answers are matched by a piece of the request URL, so this serves for any position; a
// test that needs one answer per position matches on "latlng=1," instead.
constexpr const char* kGeocodePath = "maps/api/geocode/json";

// A geocoding answer whose first result has the given components (long_name, first type).
std::string answerWith(std::initializer_list<std::pair<const char*, const char*>> components) {
  Json list = Json::array();
  for (const auto& [name, type] : components) {
    // The type that decides comes first, with a second one behind it as a decoy for a reader that
    // looks at the wrong entry.
    list.push_back({{"long_name", name}, {"short_name", name}, {"types", {type, "political"}}});
  }
  // The second result has no components, so names can only come from the first; a reader that took
  // the last result would leave the old names standing.
  return Json{
      {"results", {{{"address_components", list}}, {{"address_components", Json::array()}}}},
      {"status", "OK"}}
      .dump();
}

struct Place {
  std::string location, county, towns, address;
  friend bool operator==(const Place&, const Place&) = default;
  // gtest finds this by argument-dependent lookup and prints the four texts when a comparison
  // fails.
  friend void PrintTo(const Place& p, std::ostream* os) {
    *os << p.location << " | " << p.county << " | " << p.towns << " | " << p.address;
  }
};

Place placeOf(const app::Myapp& m) {
  return {m.location, m.county, m.towns, m.address};
}

// Cases start from filledMyapp(), whose names are 高雄市, 高雄市, 左營區, so those values in an expected
// place may simply have been left alone. The address is rebuilt by every answer here, and ends
// empty if no street part was read. In the first case "12" gives 12號, the route goes in front as
// 博愛二路12號, then the village as 新上里博愛二路12號. Location follows the order of the components: 左營區
// first, then 高雄市, which stays.
TEST(ReverseGeocode, ComponentTable) {
  const struct {
    const char* name;
    std::string body;
    Place place;
    // County, town, street given.
    PlaceNames names;
  } cases[] = {
      {"usual order: village, number, road, district, city",
       answerWith({{"12", "street_number"},
                   {"博愛二路", "route"},
                   {"新上里", "administrative_area_level_4"},
                   {"左營區", "administrative_area_level_3"},
                   {"高雄市", "administrative_area_level_1"},
                   {"台灣", "country"},
                   {"813", "postal_code"}}),
       {"高雄市", "高雄市", "左營區", "新上里博愛二路12號"},
       {true, true, true}},
      {"street number after route replaces what was gathered",
       answerWith({{"博愛二路", "route"}, {"12", "street_number"}}),
       {"高雄市", "高雄市", "左營區", "12號"},
       {false, false, true}},
      {"route after street number goes in front",
       answerWith({{"12", "street_number"}, {"博愛二路", "route"}}),
       {"高雄市", "高雄市", "左營區", "博愛二路12號"},
       {false, false, true}},
      {"level 2 is a county; location is the last of levels 1 to 3 met",
       answerWith(
           {{"臺東縣", "administrative_area_level_2"}, {"池上鄉", "administrative_area_level_3"}}),
       {"池上鄉", "臺東縣", "池上鄉", ""},
       {true, true, false}},
      {"empty names change nothing",
       answerWith({{"", "administrative_area_level_3"},
                   {"", "administrative_area_level_1"},
                   {"", "route"},
                   {"", "street_number"}}),
       {"高雄市", "高雄市", "左營區", ""},
       {false, false, false}},
      {"empty results empty the address only",
       R"({"results":[],"status":"ZERO_RESULTS"})",
       {"高雄市", "高雄市", "左營區", ""},
       {false, false, false}},
      {"components of odd shape are skipped",
       R"({"results":[{"address_components":[{"long_name":5,"types":["route"]},
           {"long_name":"中正路","types":[]},{"long_name":"北區","types":"route"},
           "junk",{"long_name":"七賢路","types":["route"]}]}]})",
       {"高雄市", "高雄市", "左營區", "七賢路"},
       {false, false, true}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto myapp = testing::filledMyapp();
    // The answer is applied to a state taken from myapp, not to myapp itself, so it has to be
    // written back before the names can be compared.
    PlaceState place = app::placeStateOf(myapp);
    EXPECT_EQ(applyReverseGeocode(c.body, place), c.names);
    app::applyPlaceState(place, myapp);
    EXPECT_EQ(placeOf(myapp), c.place);
  }
}

// A body that is no JSON object yields no value at all and leaves even the address alone. That
// differs from an object with empty results, which yields all-false names and empties the address.
// "[]" and "\"OK\"" are valid JSON, so parsing without error is not enough.
TEST(ReverseGeocode, BodyThatIsNoObjectChangesNothing) {
  auto myapp = testing::filledMyapp();
  for (const char* body : {"", "not json", "[]", "\"OK\""}) {
    PlaceState place = app::placeStateOf(myapp);
    EXPECT_FALSE(applyReverseGeocode(body, place));
    EXPECT_EQ(place, app::placeStateOf(myapp));
  }
}

// Members are built in the order declared, and later ones refer to earlier ones: the loop needs
// the clock, the transport and source need the loop, and place needs myapp. Keep that order when
// adding any. Tests create the GPS object themselves because the hardware kind varies and one test
// destroys it early.
struct GpsFixture : ::testing::Test {
  // 100 ms is past the longest scripted delay in these tests, 50 ms.
  void settle() { loop.advance(clock, 100); }

  engine::VirtualClock clock;
  engine::EventLoop loop{clock};
  engine::ScriptedTransport http{loop};
  engine::ScriptedLocationSource source{loop};
  app::Myapp myapp = testing::filledMyapp();
  // The service keeps its place in myapp, as the app's does.
  app::MyappPlace place{myapp};
};

TEST_F(GpsFixture, PositionIsStoredAndGeocoded) {
  GPS gps(place, http, source, engine::Hardware::Device, GeocoderSettings{"http://geo/", ""});
  http.succeed(kGeocodePath, answerWith({{"7", "street_number"},
                                         {"中山路", "route"},
                                         {"中正區", "administrative_area_level_3"},
                                         {"臺北市", "administrative_area_level_1"}}));
  gps.start();
  EXPECT_FALSE(gps.find());
  // An error before the first position must leave no trace: find() stays false, no request goes
  // out and the preset latitude remains.
  source.emitError(1);
  settle();
  EXPECT_FALSE(gps.find());
  EXPECT_TRUE(http.requests().empty());
  EXPECT_EQ(myapp.latitude, 22.666634);

  source.emitPosition(25.0324, 121.5199);
  settle();
  EXPECT_TRUE(gps.find());
  EXPECT_EQ(myapp.latitude, 25.0324);
  EXPECT_EQ(myapp.longitude, 121.5199);
  ASSERT_EQ(http.requests().size(), 1u);
  EXPECT_EQ(http.requests()[0].url,
            "http://geo/maps/api/geocode/json?latlng=25.0324,121.5199&language=zh_TW&sensor=true");
  EXPECT_EQ(placeOf(myapp), (Place{"臺北市", "臺北市", "中正區", "中山路7號"}));
}

// The position is stored whether or not geocoding succeeds. A failed request also keeps the old
// address, whereas an answer with empty results would clear it.
TEST_F(GpsFixture, FailedGeocodingKeepsThePositionAndTheNames) {
  GPS gps(place, http, source, engine::Hardware::Device, GeocoderSettings{"http://geo/", ""});
  http.fail(kGeocodePath);
  gps.start();
  source.emitPosition(23.5, 121.0);
  settle();
  EXPECT_TRUE(gps.find());
  EXPECT_EQ(myapp.latitude, 23.5);
  EXPECT_EQ(placeOf(myapp), (Place{"高雄市", "高雄市", "左營區", "高雄市左營區"}));
}

// names() tells which names the latest answer supplied, so a failure or unreadable body resets it
// to none, while the texts in myapp persist. Traced to the end: the first step leaves 臺北市, 中正區 and
// 7號; the county-only answer sets location and county to 新北市 and empties the address; no later
// step supplies a town, so 中正區 survives.
TEST_F(GpsFixture, NamesAreThoseTheLatestAnswerGaveForItsPosition) {
  GPS gps(place, http, source, engine::Hardware::Device, GeocoderSettings{"http://geo/", ""});
  const PlaceNames none;
  const struct {
    const char* name;
    // Null: the request fails.
    const char* answer;
    PlaceNames names;
  } steps[] = {
      {"a full answer",
       R"({"results":[{"address_components":[{"long_name":"7","types":["street_number"]},)"
       R"({"long_name":"中正區","types":["administrative_area_level_3"]},)"
       R"({"long_name":"臺北市","types":["administrative_area_level_1"]}]}]})",
       {true, true, true}},
      {"a failed request", nullptr, none},
      {"a county alone",
       R"({"results":[{"address_components":[)"
       R"({"long_name":"新北市","types":["administrative_area_level_2"]}]}]})",
       {true, false, false}},
      {"no results", R"({"results":[]})", none},
      {"a body that is no answer", "<html>", none},
  };
  gps.start();
  EXPECT_EQ(gps.names(), none);
  // One service runs through all the steps, so flags left over from an earlier answer would show
  // up in the next.
  for (const auto& step : steps) {
    SCOPED_TRACE(step.name);
    if (step.answer)
      http.succeed(kGeocodePath, step.answer);
    else
      http.fail(kGeocodePath);
    // The position is the same in every step, yet a new answer is expected each time; skipping
    // unchanged positions would break this.
    source.emitPosition(25.0, 121.5);
    settle();
    EXPECT_EQ(gps.names(), step.names);
  }
  // The names themselves stay as the last answers left them.
  EXPECT_EQ(placeOf(myapp), (Place{"新北市", "新北市", "中正區", ""}));
}

TEST_F(GpsFixture, FindStaysTrueAfterRemoveAndEventsStop) {
  GPS gps(place, http, source, engine::Hardware::Device, GeocoderSettings{"http://geo/", ""});
  // The answer repeats so that the request made after the restart is served too.
  http.succeed(kGeocodePath, R"({"results":[]})", {.repeat = engine::Repeat::Always});
  gps.start();
  source.emitPosition(23.5, 121.0);
  settle();
  gps.remove();
  EXPECT_FALSE(gps.listening());
  EXPECT_TRUE(gps.find());
  // Emitted while nobody listens: neither the latitude nor the request count may move.
  source.emitPosition(24.0, 120.0);
  settle();
  EXPECT_EQ(myapp.latitude, 23.5);
  EXPECT_EQ(http.requests().size(), 1u);
  // Resume: remove, then start again.
  gps.remove();
  // The remove() just before meets a service that is already stopped, and start() must still work
  // after it.
  gps.start();
  source.emitPosition(24.0, 120.0);
  settle();
  EXPECT_EQ(myapp.latitude, 24.0);
}

TEST_F(GpsFixture, StartingTwiceKeepsOneListener) {
  GPS gps(place, http, source, engine::Hardware::Device, GeocoderSettings{"http://geo/", ""});
  http.succeed(kGeocodePath, R"({"results":[]})", {.repeat = engine::Repeat::Always});
  gps.start();
  gps.start();
  EXPECT_TRUE(gps.listening());
  source.emitPosition(23.5, 121.0);
  settle();
  // A second listener would have handled the same position again and made this two.
  EXPECT_EQ(http.requests().size(), 1u);
}

// On the simulator start() never reaches the source, so the preset position and names stay in use.
TEST_F(GpsFixture, SimulatorNeverListens) {
  GPS gps(place, http, source, engine::Hardware::Simulator, GeocoderSettings{"http://geo/", ""});
  gps.start();
  source.emitPosition(25.0, 121.5);
  settle();
  EXPECT_EQ(source.starts(), 0);
  EXPECT_FALSE(gps.find());
  EXPECT_EQ(myapp.latitude, 22.666634);
  EXPECT_EQ(myapp.county, "高雄市");
}

// Coordinates are stored when a position comes in, names when its answer comes in, so the two can
// belong to different positions. The service is held by pointer so that it can be destroyed with a
// request under way.
TEST_F(GpsFixture, LastAnswerToArriveWinsAndNothingRunsAfterTheServiceIsGone) {
  auto gps = std::make_unique<GPS>(place, http, source, engine::Hardware::Device,
                                   GeocoderSettings{"http://geo/", ""});
  // The first position's answer is the slower one: 乙區 is written at 10 ms and 甲區 over it at 50 ms,
  // while the latitude stays at 2. The comma ends the latitude, so each pattern fits one request.
  http.succeed("latlng=1,", answerWith({{"甲區", "administrative_area_level_3"}}), {.delayMs = 50});
  http.succeed("latlng=2,", answerWith({{"乙區", "administrative_area_level_3"}}), {.delayMs = 10});
  gps->start();
  source.emitPosition(1, 1);
  source.emitPosition(2, 2);
  settle();
  EXPECT_EQ(myapp.towns, "甲區");
  EXPECT_EQ(myapp.latitude, 2);

  http.succeed("latlng=3,", answerWith({{"丙區", "administrative_area_level_3"}}), {.delayMs = 50});
  source.emitPosition(3, 3);
  // Only 10 of the answer's 50 ms pass before the service goes. settle() then runs beyond the due
  // time, and 丙區 must not reach myapp.
  loop.advance(clock, 10);
  gps.reset();
  settle();
  EXPECT_EQ(myapp.towns, "甲區");
  EXPECT_FALSE(source.listening());
}

// A coordinate may be a number or a text, as 22.68 and "120.3" show. Status "OK" is required: the
// body with full coordinates but no status is turned down, as is "OK" without a location.
TEST(ForwardGeocode, PositionOfTheFirstResultWhenResolved) {
  EXPECT_EQ(
      parseForwardGeocode(
          R"({"status":"OK","results":[{"geometry":{"location":{"lat":22.68,"lng":"120.3"}}}]})"),
      (Position{22.68, 120.3}));
  for (const char* body :
       {R"({"status":"ZERO_RESULTS","results":[]})", R"({"status":"OK","results":[]})",
        R"({"status":"OK","results":[{"geometry":{}}]})",
        R"({"results":[{"geometry":{"location":{"lat":1,"lng":2}}}]})", "garbage"}) {
    EXPECT_FALSE(parseForwardGeocode(body)) << body;
  }
}

}  // namespace
}  // namespace qinghe::services
