/*
 * Checks that decimalText writes doubles as plain decimals without an exponent, and turns negative
 * zero, NaN and infinity into "0".
 */
#include "services/decimal_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace qinghe::services {
namespace {

TEST(DecimalText, FourteenSignificantDigitsWithoutTrailingZeros) {
  const struct {
    double value;
    const char* text;
  } cases[] = {
      {22.666634, "22.666634"},
      {120.304028, "120.304028"},
      {1.0, "1"},
      {0.0, "0"},
      {-0.0, "0"},
      {-0.5, "-0.5"},
      {0.1 + 0.2, "0.3"},
      {1e-5, "0.00001"},
      {123456789.123456789, "123456789.12346"},
      {1e20, "100000000000000000000"},
      {1.2345, "1.2345"},
      {std::nan(""), "0"},
      {std::numeric_limits<double>::infinity(), "0"},
  };
  // Fourteen digits hide binary rounding, so 0.1 + 0.2 gives "0.3", and 123456789.123456789 keeps
  // five decimals after its nine whole digits.
  for (const auto& c : cases) {
    EXPECT_EQ(decimalText(c.value), c.text) << c.text;
  }
}

}  // namespace
}  // namespace qinghe::services
