/*
 * Checks the scripted and the fixed location source and the parser of the location setting. A
 * source queues its events on the loop, so the tests start it, pump the loop or advance its clock,
 * and compare the strings that the record() handler has gathered in events.
 */
#include "engine/device/location.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace engine {
namespace {

struct LocationFixture : ::testing::Test {
  LocationHandler record() {
    return [this](const LocationEvent& e) {
      // std::to_string writes six decimals, so 120.3 is recorded as 120.300000.
      events.push_back(e.isError()
                           ? "error " + std::to_string(e.errorCode)
                           : std::to_string(e.latitude) + "," + std::to_string(e.longitude));
    };
  }
  // Declared before the loop, which is built on it and so must be destroyed first.
  VirtualClock clock;
  EventLoop loop{clock};
  std::vector<std::string> events;
};

TEST_F(LocationFixture, ScriptedEventsReachTheListenerAtTheNextPumpWhileListening) {
  ScriptedLocationSource source(loop);
  source.emitPosition(22.5, 120.25);  // not listening yet: dropped
  loop.pump();
  source.start(record());
  source.start(record());  // one listener still
  source.emitError(2);
  source.emitPosition(22.666634, 120.3);
  EXPECT_TRUE(events.empty());
  loop.pump();
  EXPECT_EQ(events, (std::vector<std::string>{"error 2", "22.666634,120.300000"}));
  source.emitPosition(1, 1);
  source.stop();  // an event emitted before stop is not delivered after it
  loop.pump();
  EXPECT_EQ(events.size(), 2u);
  // Both calls to start() are counted, though each event arrived only once.
  EXPECT_EQ(source.starts(), 2);
  EXPECT_EQ(source.stops(), 1);
}

TEST_F(LocationFixture, ListenerOfAGoneOwnerIsNotCalled) {
  ScriptedLocationSource source(loop);
  auto owner = std::make_unique<Lifetime>();
  source.start(record(), owner->token());
  source.emitPosition(1, 2);
  // The event is already queued when the owner goes, so the token must still be checked at
  // delivery.
  owner.reset();
  loop.pump();
  EXPECT_TRUE(events.empty());
}

TEST_F(LocationFixture, FixedSourceAnswersEachStartWithItsSetting) {
  FixedLocationSource fixed(loop, *parseLocationSetting("25.03,121.5"));
  fixed.start(record());
  loop.pump();
  fixed.stop();
  fixed.start(record());
  loop.pump();
  EXPECT_EQ(events, (std::vector<std::string>{"25.030000,121.500000", "25.030000,121.500000"}));

  events.clear();
  FixedLocationSource failing(loop, *parseLocationSetting("error"));
  FixedLocationSource none(loop, *parseLocationSetting("none"));
  failing.start(record());
  none.start(record());
  // A whole second rather than one pump, so that a late answer from the source set to none would
  // show up.
  loop.advance(clock, 1000);
  EXPECT_EQ(events, std::vector<std::string>{"error 1"});
}

TEST(LocationSetting, ParsesOnlyWellFormedSettings) {
  EXPECT_EQ(parseLocationSetting("none")->kind, LocationSetting::Kind::None);
  const auto fixed = parseLocationSetting(" 22.6 , -120.3 ");
  ASSERT_TRUE(fixed);
  EXPECT_DOUBLE_EQ(fixed->latitude, 22.6);
  EXPECT_DOUBLE_EQ(fixed->longitude, -120.3);
  // 91 and 181 lie just outside the ranges of 90 degrees of latitude and 180 of longitude, and
  // 1e999 is too large for a double.
  for (const char* bad : {"", "22.6", "91,0", "0,181", "a,b", "1,2,3", "nan,1", "1e999,2"}) {
    EXPECT_FALSE(parseLocationSetting(bad)) << bad;
  }
}

}  // namespace
}  // namespace engine
