/*
 * Pins the rules for single text values: whether a text shows anything, whether it is a web
 * address, and what fault a given field finds in it. The tests walk tables of inputs and answers,
 * and the last one also checks the message built from a fault. Invisible characters and broken
 * bytes are mostly written as escapes, so that a row shows what it tests.
 */
#include <gtest/gtest.h>

#include <string>

#include "server/stores/text_rules.h"
#include "server/text/text_trim.h"

namespace qinghe::server::test {
namespace {

// A text is blank when nothing in it shows: white space, controls, format and default-ignorable
// characters, the Hangul fillers and the blank Braille pattern; one visible character is enough.
TEST(TextRules, TextWithNothingVisibleIsBlank) {
  const struct {
    // A std::string with an explicit length, where needed, keeps a text that begins with a NUL
    // byte from ending there.
    std::string text;
    bool blank;
  } cases[] = {
      {"", true},
      {" \t\u3000\u00a0", true},
      {"\u200b", true},
      {"\ufeff\u200d\u200c", true},
      {"\u3164", true},
      {"\u115f\u1160\uffa0", true},
      {"\u2800\u2800", true},
      {std::string("\0\x01\x1b\x7f", 4), true},
      {"\u0085\u009b", true},
      {"\u00ad\u034f\u061c\u180e", true},
      {"\u2060\u2066\u202e\u206f", true},
      {"\ufe0f\U000e0041\U000e0100", true},
      {"\U0001d173\U000110bd", true},
      {"素", false},
      {"\u200b素\u200b", false},
      {"\u3164a", false},
      {"\u2801", false},
      {"🌱", false},
      {"\xff", false},  // not UTF-8: kept as text
  };
  // PrintToString makes the invisible characters readable in a failure message.
  for (const auto& c : cases)
    EXPECT_EQ(isBlank(c.text), c.blank) << testing::PrintToString(c.text);
}

TEST(TextRules, OnlyHttpAndHttpsAddressesWithAHostAreWebAddresses) {
  const struct {
    const char* text;
    bool web;
  } cases[] = {
      {"http://x.tw", true},
      {"https://例.tw/路?q=1#a", true},
      {"HtTpS://X.TW", true},
      {"javascript:alert(1)", false},
      {"JavaScript://%0aalert(1)", false},
      {"data:text/html,x", false},
      {"vbscript:x", false},
      {"//x.tw", false},
      {"http:x.tw", false},
      {"https://", false},
      {"https:///x", false},
      {"https://?x", false},
      {" https://x.tw", false},
      {"https://x.tw/a b", false},
      {"https://x.tw/\u3000", false},
      {"https://x.tw/\x01", false},
      {"https://x.tw\n", false},
      {"", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(isWebAddress(c.text), c.web) << c.text;
}

// Lengths count characters, not bytes; line breaks are free text's only controls.
TEST(TextRules, FaultsCountCharactersAndAllowLineBreaksOnlyInFreeText) {
  const struct {
    TextField field;
    std::string text;
    // No value means no fault. An empty url has none, although isWebAddress refuses an empty text,
    // and a url ending in a line break is reported for the control character first.
    std::optional<TextFault> fault;
  } cases[] = {
      {TextField::Name, std::string(100, 'a'), std::nullopt},
      {TextField::Name, std::string(101, 'a'), TextFault::TooLong},
      {TextField::Name, "素", std::nullopt},
      {TextField::Name, "a\nb", TextFault::ControlCharacter},
      {TextField::Name, std::string("a\0b", 3), TextFault::ControlCharacter},
      {TextField::Directions, "a\r\nb\nc", std::nullopt},
      {TextField::Directions, "a\tb", TextFault::ControlCharacter},
      {TextField::Remark, "a\x1b[2J", TextFault::ControlCharacter},
      {TextField::Url, "", std::nullopt},
      {TextField::Url, "https://x.tw", std::nullopt},
      {TextField::Url, "javascript:alert(1)", TextFault::NotWebAddress},
      {TextField::Url, "https://x.tw/\n", TextFault::ControlCharacter},
  };
  for (const auto& c : cases)
    EXPECT_EQ(textFault(c.field, c.text), c.fault) << c.text;
  // 素 takes three bytes in UTF-8, so this is 300 bytes but 100 characters, exactly the limit. One
  // more makes 101 and is too long.
  std::string hundred;
  for (int i = 0; i < 100; ++i)
    hundred += "素";
  EXPECT_EQ(textFault(TextField::Name, hundred), std::nullopt);
  EXPECT_EQ(textFault(TextField::Name, hundred + "素"), TextFault::TooLong);
  EXPECT_EQ(faultMessage(TextField::Name, TextFault::TooLong, "name"),
            "店名太長，最多 100 個字 (field \"name\" is longer than 100 characters)");
}

}  // namespace
}  // namespace qinghe::server::test
