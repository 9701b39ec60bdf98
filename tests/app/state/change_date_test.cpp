/*
 * Runs tables of inputs through two text conversions: comp gives the age of a UTC stamp in words,
 * and covertYTBTime turns a duration such as PT1H5M into clock text. The current time is an
 * argument of comp, so no result depends on the real clock. Stamps that can't be read give an
 * empty text, and malformed durations must not throw.
 */
#include "app/state/change_date.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace qinghe::app::changeDate {
namespace {

using namespace std::chrono;

// 2020-06-15 12:00:00 UTC.
const system_clock::time_point kNow = sys_days{year{2020} / June / 15} + hours{12};
// The same instant as kNow, so that kNow + age is exactly that age away from the stamp.
const char* const kStamp = "2020-06-15T12:00:00.000Z";

TEST(CompTest, GivesTheAgeInTheFirstUnitThatFits) {
  // Weeks run up to 34 days, months count 30 days and years 360: 34 / 7 gives 4 weeks, 35 / 30
  // gives 1 month and 359 / 30 gives 11 months. Minutes round down, so 30 seconds in the future is
  // -1 and not 0.
  const struct {
    seconds age;
    std::string text;
  } cases[] = {
      {seconds{0}, "0 minute ago"},
      {seconds{59}, "0 minute ago"},
      {seconds{90}, "1 minute ago"},
      {seconds{120}, "2 minutes ago"},
      {seconds{3599}, "59 minutes ago"},
      {hours{1}, "1 hour ago"},
      {hours{23} + minutes{59}, "23 hours ago"},
      {days{1}, "1 day ago"},
      {days{6}, "6 days ago"},
      {days{7}, "1 week ago"},
      {days{34}, "4 weeks ago"},
      {days{35}, "1 month ago"},
      {days{36}, "1 month ago"},
      {days{60}, "2 months ago"},
      {days{359}, "11 months ago"},
      {days{360}, "1 year ago"},
      {days{720}, "2 years ago"},
      // Stamps in the future fall under the first rule, with the singular.
      {-minutes{5}, "-5 minute ago"},
      {-seconds{30}, "-1 minute ago"},
      {-days{3}, "-4320 minute ago"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(comp(kStamp, kNow + c.age), c.text) << c.age.count();
  }
}

TEST(CompTest, ReadsTheStampAsUtc) {
  const system_clock::time_point now = sys_days{year{2021} / January / 1};
  // From 23:58:30 to midnight is 90 seconds, which gives 1 minute. Month 0 of 2021 is December
  // 2020, so its day 31 is one day old.
  const struct {
    std::string stamp;
    std::string text;
  } cases[] = {
      {"2020-12-31T23:58:30.000Z", "1 minute ago"},
      {"2020-12-31T23:58:30Z", "1 minute ago"},
      {"2020-12-31T23:58:30.123Z", "1 minute ago"},
      // Any character before "000Z" goes with it.
      {"2020-12-31T23:58:30x000Z", "1 minute ago"},
      {"2020-12-31 23:58:30", "1 minute ago"},
      {"published 2020-12-31 22:00:00 UTC", "2 hours ago"},
      {"2020-12-30T00:00:00.000Z", "2 days ago"},
      // Out-of-range fields carry over: month 13 of 2019 is January 2020.
      {"2019-13-01T00:00:00Z", "1 year ago"},
      {"2021-00-31T00:00:00Z", "1 day ago"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(comp(c.stamp, now), c.text) << c.stamp;
}

// A date without a complete time is not taken as midnight; it counts as unreadable.
TEST(CompTest, UnreadableStampGivesEmptyText) {
  for (const char* stamp :
       {"", "T", "yesterday", "2020-12-31", "2020-12-31T", "2020-12-31T10:20",
        "2020/12/31 10:20:30", "99999999999-01-01T00:00:00Z", "-2020-01-01TT00:00:00Z"}) {
    EXPECT_EQ(comp(stamp, kNow), "") << stamp;
  }
}

TEST(CovertYtbTimeTest, GivesAClockText) {
  // Minutes get two digits when no seconds are given, so PT5M is 05:00 while PT5M3S is 5:03. Days
  // are added to the hours: P1DT2H3M4S has 24 + 2 = 26.
  const struct {
    std::string duration;
    std::string clock;
  } cases[] = {
      {"PT5S", "0:05"},
      {"PT0S", "0:00"},
      {"PT45S", "0:45"},
      {"PT5M", "05:00"},
      {"PT15M", "15:00"},
      {"PT1H", "1:00:00"},
      {"PT1H5M", "1:05:00"},
      {"PT1H5S", "1:00:05"},
      {"PT5M3S", "5:03"},
      {"PT15M33S", "15:33"},
      {"PT1H2M3S", "1:02:03"},
      {"PT12H34M56S", "12:34:56"},
      {"PT123H4M5S", "123:04:05"},
      {"", ""},
      {"PT", ""},
      // Days count as 24 hours; P0D is a live video.
      {"P1DT2H3M4S", "26:03:04"},
      {"P1D", "24:00:00"},
      {"P2DT5M", "48:05:00"},
      {"P0DT5M", "05:00"},
      {"P0D", ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(covertYTBTime(c.duration), c.clock) << c.duration;
}

TEST(CovertYtbTimeTest, MalformedDurationsDoNotFail) {
  for (const char* duration :
       {"PTH", "PTMS", "PTHMS", "H", "garbage", "P", "PXD", "P1DX", "P1DTxH", "P99999999999DT1H"}) {
    EXPECT_NO_THROW(covertYTBTime(duration)) << duration;
  }
  // Each unit letter without digits leaves its field empty, and only the colons remain.
  EXPECT_EQ(covertYTBTime("PTHMS"), "::");
}

}  // namespace
}  // namespace qinghe::app::changeDate
