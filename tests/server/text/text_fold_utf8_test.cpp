/*
 * Checks UTF-8 decoding and search folding on well-formed and broken text. The first two tests
 * share one case table: decoding walks each text unit by unit, and folding must give the same text
 * back. The later cases put foldable characters beside broken bytes.
 */
#include <gtest/gtest.h>

#include <string>

#include "server/text/text_fold.h"
#include "tests/shared/utf8_cases.h"

namespace qinghe::server {
namespace {

using qinghe::tests::kUtf8Cases;

TEST(TextFoldUtf8, DecodesOneUnitPerCharacterOrMaximalSubpart) {
  for (const auto& c : kUtf8Cases) {
    SCOPED_TRACE(c.what);
    std::size_t at = 0;
    bool valid = true;
    for (const auto& expected : c.units) {
      // Stops before a decode past the end if earlier units came out too long.
      ASSERT_LT(at, c.text.size());
      const Utf8Unit unit = decodeUtf8(c.text, at);
      EXPECT_EQ(unit.size, expected.size) << "at byte " << at;
      EXPECT_EQ(unit.codePoint, expected.codePoint) << "at byte " << at;
      EXPECT_EQ(unit.valid, expected.valid) << "at byte " << at;
      valid = valid && expected.valid;
      at += unit.size;
    }
    // The units must cover the whole text, and one ill-formed unit makes all of it invalid.
    EXPECT_EQ(at, c.text.size());
    EXPECT_EQ(isValidUtf8(c.text), valid);
  }
}

TEST(TextFoldUtf8, KeepsIllFormedUnitsAndFoldsTheCharactersAroundThem) {
  for (const auto& c : kUtf8Cases)
    EXPECT_EQ(foldForSearch(c.text), c.text) << c.what;
  // E7 B4 lacks its third byte and stays as it is, while the Ａ and 臺 after it still become a and
  // 台.
  const struct {
    std::string in;
    std::string out;
  } cases[] = {
      {"\xE7\xB4"
       "Ａ臺",
       "\xE7\xB4"
       "a台"},
      {"Ｖ\xED\xA0\x80"
       "Ｅ",
       "v\xED\xA0\x80"
       "e"},
      {"\xF0\x9F\x98"
       "　B",
       "\xF0\x9F\x98"
       " b"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(foldForSearch(c.in), c.out) << c.in;
}

// The last literals are split because \xffa would be read as a single hex escape.
TEST(TextFold, FoldsVariantsWidthAndCase) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {{"臺北", "台北"},
               {"ＡＢＣ１２３", "abc123"},
               {"Vegan", "vegan"},
               {"素食　館", "素食 館"},
               {"麪", "麵"},
               {"台灣", "台灣"},
               {"", ""},
               {"\xff"
                "a",
                "\xff"
                "a"}};
  for (const auto& c : cases)
    EXPECT_EQ(foldForSearch(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace qinghe::server
