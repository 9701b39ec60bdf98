#pragma once

#include <chrono>
#include <string>
#include <string_view>

// Ages and durations as short English and clock texts.
namespace qinghe::app::changeDate {

// Age of the UTC time stamp `stamp` ("2019-03-05T10:20:30.000Z") at `now`, as a whole
// number and a unit: "3 days ago". The singular stands for every number up to 1, so a
// stamp less than a minute old gives "0 minute ago" and one in the future a negative
// number of minutes. Months have 30 days, years 360. A stamp without a date and time
// ("digits-digits-digits digits:digits:digits") gives "".
std::string comp(std::string_view stamp, std::chrono::system_clock::time_point now);

// An ISO 8601 duration as a clock text: PT1H2M3S gives 1:02:03, PT5M3S 5:03, PT5S 0:05,
// PT5M 05:00. Days count as 24 hours (P1DT2H gives 26:00:00); P0D, the duration of a
// live video, gives "".
std::string covertYTBTime(std::string_view duration);

}  // namespace qinghe::app::changeDate
