#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "app/state/change_date.h"

namespace qinghe::app::changeDate {
namespace {

using namespace std::chrono;

sys_seconds at(int y, unsigned m, unsigned d, int h = 0, int min = 0, int s = 0) {
  return sys_days{year{y} / month{m} / day{d}} + hours{h} + minutes{min} + seconds{s};
}

// February's length decides the ages around the end of the month: 29 days in 2020, 2000 and
// every fourth year, 28 in 2021, 1900 and 2100.
TEST(CompFebruaryTest, AgesAcrossTheEndOfFebruaryCountItsDays) {
  const struct {
    const char* stamp;
    sys_seconds now;
    const char* text;
  } cases[] = {
      {"2020-02-29T00:00:00.000Z", at(2020, 3, 1), "1 day ago"},
      {"2020-02-28T00:00:00.000Z", at(2020, 3, 1), "2 days ago"},
      {"2020-02-29T23:59:30.000Z", at(2020, 3, 1), "0 minute ago"},
      {"2020-02-29T12:00:00.000Z", at(2020, 3, 1, 11), "23 hours ago"},
      {"2020-03-01T00:00:00.000Z", at(2020, 3, 1, 0, 30), "30 minutes ago"},
      {"2020-03-01T00:00:00.000Z", at(2020, 2, 29, 23, 55), "-5 minute ago"},
      {"2021-02-28T00:00:00.000Z", at(2021, 3, 1), "1 day ago"},
      {"2000-02-29T12:00:00.000Z", at(2000, 3, 1), "12 hours ago"},
      {"2000-02-28T00:00:00.000Z", at(2000, 3, 1), "2 days ago"},
      {"2100-02-28T00:00:00.000Z", at(2100, 3, 1), "1 day ago"},
      {"1900-02-28T00:00:00.000Z", at(1900, 3, 1), "1 day ago"},
      // 31 January to 6 March: 35 days over a leap February, 34 over another.
      {"2020-01-31T00:00:00.000Z", at(2020, 3, 6), "1 month ago"},
      {"2021-01-31T00:00:00.000Z", at(2021, 3, 6), "4 weeks ago"},
      // A leap day is a year old after 360 days, on 28 February or 1 March.
      {"2020-02-29T00:00:00.000Z", at(2021, 2, 28), "1 year ago"},
      {"2020-02-29T00:00:00.000Z", at(2021, 3, 1), "1 year ago"},
      {"2020-02-29 08:00:00", at(2020, 2, 29, 9), "1 hour ago"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(comp(c.stamp, c.now), c.text) << c.stamp;
}

// A 29 February of a year that has none carries over to 1 March, as other days past a month's
// end do.
TEST(CompFebruaryTest, ALeapDayOfACommonYearIsTheFirstOfMarch) {
  const struct {
    const char* stamp;
    sys_seconds now;
    const char* text;
  } cases[] = {
      {"2021-02-29T00:00:00.000Z", at(2021, 3, 1), "0 minute ago"},
      {"2021-02-29T00:00:00.000Z", at(2021, 3, 2), "1 day ago"},
      {"2100-02-29T00:00:00.000Z", at(2100, 3, 1, 2), "2 hours ago"},
      {"2021-02-30T00:00:00.000Z", at(2021, 3, 3), "1 day ago"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(comp(c.stamp, c.now), c.text) << c.stamp;
}

}  // namespace
}  // namespace qinghe::app::changeDate
