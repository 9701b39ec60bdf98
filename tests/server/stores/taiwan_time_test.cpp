#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "server/stores/taiwan_time.h"

namespace qinghe::server::test {
namespace {

// Taiwan time is eight hours ahead of UTC, every year has four digits.
TEST(TaiwanTime, IsUtcPlusEightWithFourDigitYears) {
  const struct {
    std::int64_t unixSeconds;
    std::string text;
  } cases[] = {
      {0, "1970-01-01 08:00:00"},
      {1700000000, "2023-11-15 06:13:20"},
      {-28800, "1970-01-01 00:00:00"},
      {-59011459200, "0100-01-01 08:00:00"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(taiwanTime(c.unixSeconds), c.text) << c.unixSeconds;
}

}  // namespace
}  // namespace qinghe::server::test
