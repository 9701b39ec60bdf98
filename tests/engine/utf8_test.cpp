/*
 * Checks the UTF-8 functions against a shared table that lists, for each text, the units it must
 * break into. decode() is walked over the text unit by unit, and the results of split, length,
 * sanitize and isValid are then derived from the same units, so the functions have to agree on
 * where a unit ends.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/utf8.h"
#include "tests/shared/utf8_cases.h"

namespace engine::utf8 {
namespace {

using qinghe::tests::kUtf8Cases;

TEST(Utf8Test, DecodesOneUnitPerCharacterOrMaximalSubpart) {
  for (const auto& c : kUtf8Cases) {
    SCOPED_TRACE(c.what);
    std::size_t at = 0;
    for (const auto& expected : c.units) {
      // Stops before decode() is asked to read past the end when the table expects more units than
      // the text holds.
      ASSERT_LT(at, c.text.size());
      const Unit unit = decode(c.text, at);
      EXPECT_EQ(unit.size, expected.size) << "at byte " << at;
      EXPECT_EQ(unit.codePoint, expected.codePoint) << "at byte " << at;
      EXPECT_EQ(unit.valid, expected.valid) << "at byte " << at;
      at += unit.size;
    }
    EXPECT_EQ(at, c.text.size());
  }
}

TEST(Utf8Test, SplitLengthAndSanitizeFollowTheUnits) {
  for (const auto& c : kUtf8Cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> pieces;
    bool valid = true;
    std::size_t at = 0;
    for (const auto& expected : c.units) {
      // An invalid unit becomes one replacement piece, however many bytes it covers.
      pieces.push_back(expected.valid ? c.text.substr(at, expected.size) : "\xEF\xBF\xBD");
      valid = valid && expected.valid;
      at += expected.size;
    }
    std::string joined;
    for (const std::string& piece : pieces)
      joined += piece;

    EXPECT_EQ(split(c.text), pieces);
    EXPECT_EQ(length(c.text), c.units.size());
    EXPECT_EQ(sanitize(c.text), joined);
    EXPECT_EQ(isValid(c.text), valid);
    // Sanitized text must be valid even when the input was not.
    EXPECT_TRUE(isValid(sanitize(c.text)));
  }
}

TEST(Utf8Test, EmptyTextHasNoUnits) {
  EXPECT_TRUE(split("").empty());
  EXPECT_EQ(length(""), 0u);
  EXPECT_EQ(sanitize(""), "");
  EXPECT_TRUE(isValid(""));
}

TEST(Utf8Test, DecodesFromTheMiddleOfATextAndStopsAtItsEnd) {
  const std::string text = "a素\xE7\xB4";
  EXPECT_EQ(decode(text, 1).codePoint, U'素');
  EXPECT_EQ(decode(text, 1).size, 3u);
  // A continuation byte inside a character is a unit of its own when read from there.
  EXPECT_FALSE(decode(text, 2).valid);
  EXPECT_EQ(decode(text, 2).size, 1u);
  EXPECT_EQ(decode(text, 4).size, 2u);
  // Cutting the view after byte 4 leaves only the lead byte, so the unit shrinks from two bytes to
  // one: decode() must respect the view's length, not the bytes behind it.
  EXPECT_EQ(decode(std::string_view(text).substr(0, 5), 4).size, 1u);
}

}  // namespace
}  // namespace engine::utf8
