/*
 * Runs the portable number reader and writer beside std::from_chars and std::to_chars on the same
 * inputs, so the standard library supplies the expected answers and none is written by hand. The
 * reading test first compares whether a text is accepted, then its value and sign. The writing
 * test compares the text itself, in the shortest form and in scientific form at three precisions.
 */
#include "engine/core/number_text.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace engine {
namespace {

// What std::from_chars reads from the whole text, as the portable reader must.
std::optional<double> standardRead(const std::string& text) {
  double value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars stops at the first character it cannot use and still reports success, so only the
  // end check rejects "1 ", "1e" or "1.2.3". A number out of range, such as 1e400, comes back as
  // an error code instead.
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

TEST(NumberText, PortableReadingAgreesWithFromChars) {
  // 9007199254740993 is 2^53 + 1, halfway between two doubles, so it shows whether ties round to
  // the even neighbour, 9007199254740992.
  const std::vector<std::string> cases = {
      "0",
      "-0",
      "1",
      "22.68",
      "120.29",
      "-22.5",
      ".5",
      "5.",
      "1e3",
      "1E-3",
      "2.5e+10",
      "0.1",
      "0.30000000000000004",
      "179769313486231570000000000000000000000000000000000000000"
      "000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
      "000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
      "000000000000000000000000000000000000000000000000000000000000000000000000000",
      "1e400",
      "-1e400",
      "1e-400",
      "4.9e-324",
      "2.2250738585072014e-308",
      "inf",
      "-Infinity",
      "NaN",
      "",
      "-",
      "+1",
      " 1",
      "1 ",
      "1e",
      "1e+",
      "e5",
      "0x10",
      "1.2.3",
      "--1",
      "1,5",
      ".",
      "9007199254740993",
      "123456789012345678901234567890"};
  for (const std::string& text : cases) {
    SCOPED_TRACE(text);
    const auto expected = standardRead(text);
    const auto got = parseDoublePortable(text);
    ASSERT_EQ(got.has_value(), expected.has_value());
    if (!got) continue;
    // NaN is unequal to itself, so EXPECT_EQ would fail even on a correct answer.
    if (std::isnan(*expected)) {
      EXPECT_TRUE(std::isnan(*got));
    } else {
      EXPECT_EQ(*got, *expected);
      // -0.0 == 0.0 holds, so only the sign bit tells "-0" from "0".
      EXPECT_EQ(std::signbit(*got), std::signbit(*expected));
    }
  }
}

TEST(NumberText, PortableWritingAgreesWithToChars) {
  const std::vector<double> values = {0.0,
                                      -0.0,
                                      1,
                                      22.68,
                                      120.29,
                                      0.1,
                                      1.0 / 3,
                                      1e21,
                                      1e22,
                                      123456789012.0,
                                      1e-7,
                                      0.000123,
                                      5e-324,
                                      std::numeric_limits<double>::max(),
                                      -2.5,
                                      14,
                                      1e100,
                                      100,
                                      1e15,
                                      1e16,
                                      std::numeric_limits<double>::infinity()};
  for (const double v : values) {
    SCOPED_TRACE(v);
    char buffer[400];
    const auto shortest = std::to_chars(buffer, buffer + sizeof buffer, v);
    // to_chars writes no terminating null; the returned pointer marks where the text ends.
    EXPECT_EQ(shortestTextPortable(v), std::string(buffer, shortest.ptr));
    // Precision 0 also drops the decimal point: 22.68 becomes 2e+01, against 2.268e+01 at 3.
    for (const int precision : {0, 3, 13}) {
      const auto sci = std::to_chars(buffer, buffer + sizeof buffer, v,
                                     std::chars_format::scientific, precision);
      EXPECT_EQ(scientificTextPortable(v, precision), std::string(buffer, sci.ptr));
    }
  }
}

}  // namespace
}  // namespace engine
