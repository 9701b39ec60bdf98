/*
 * Checks the text helpers that work on UTF-8 bytes: two percent-encoders with different rules, a
 * cut at a display width, a character count and the grouping of digits. Most tests walk a table of
 * inputs and exact results. The cut and the count also run over a shared table of ill-formed
 * texts, whose listed units say where a character ends.
 */
#include "app/state/text_code.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "tests/shared/utf8_cases.h"

namespace qinghe::app::textCode {
namespace {

std::string repeat(const std::string& piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i)
    out += piece;
  return out;
}

// Every byte other than a letter or digit becomes %XX, so one Chinese character takes three
// groups. A line feed is written as %0D%0A and a carriage return as its own %0D, which is why
// "\r\n" gives %0D%0D%0A. The last row passes a length because a plain literal would end at its
// zero byte.
TEST(UrlencodeTest, KeepsOnlyLettersAndDigits) {
  const struct {
    std::string text;
    std::string encoded;
  } cases[] = {
      {"", ""},
      {"AZaz09", "AZaz09"},
      {"高雄市 左營區", "%E9%AB%98%E9%9B%84%E5%B8%82%20%E5%B7%A6%E7%87%9F%E5%8D%80"},
      {"-_.~", "%2D%5F%2E%7E"},
      {"a b", "a%20b"},
      {"a\nb", "a%0D%0Ab"},
      {"a\r\nb", "a%0D%0D%0Ab"},
      {"100%", "100%25"},
      {std::string("\x00\xFF", 2), "%00%FF"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(urlencode(c.text), c.encoded) << c.text;
}

TEST(UrlencodeTest, AbsentStaysAbsent) {
  // The optional overload passes an absent value through, so absent stays distinct from an empty
  // string.
  EXPECT_EQ(urlencode(std::optional<std::string>()), std::nullopt);
  EXPECT_EQ(urlencode(std::optional<std::string>("a b")), "a%20b");
}

// Differs from urlencode in keeping "-", ".", "_" and "~", which urlencode turns into %2D, %2E,
// %5F and %7E.
TEST(EncodeQueryValueTest, KeepsUnreservedBytes) {
  EXPECT_EQ(encodeQueryValue("A1-b._~"), "A1-b._~");
  EXPECT_EQ(encodeQueryValue("a&b=c #"), "a%26b%3Dc%20%23");
}

const std::string kWide = "素";  // Three bytes.

// Widths are added up until the total reaches limit + 1. The character that gets there is still
// kept, and the dots follow even if nothing was left to drop. With limit 1, "1.234" adds 0.7 three
// times: 1.4 is below 2, 2.1 is not, so "1.2" remains. Five characters of 0.7 make 3.5, which
// stays under 4, so limit 3 leaves them whole.
TEST(SubStringTest, CutsAtTheDisplayWidth) {
  const struct {
    std::string text;
    int limit;
    Ellipsis ellipsis;
    std::string result;
  } cases[] = {
      {repeat(kWide, 20), 20, Ellipsis::Add, repeat(kWide, 20)},
      {repeat(kWide, 21), 20, Ellipsis::Add, repeat(kWide, 21) + "..."},
      {repeat(kWide, 30), 20, Ellipsis::Add, repeat(kWide, 21) + "..."},
      {repeat(kWide, 30), 20, Ellipsis::None, repeat(kWide, 21)},
      {"", 0, Ellipsis::Add, ""},
      // Distances: limit 1 keeps three characters of a number.
      {"1.234", 1, Ellipsis::None, "1.2"},
      {"123.4", 1, Ellipsis::None, "123"},
      {"10", 1, Ellipsis::None, "10"},
      // A-Z count 1: three pass 2.
      {"ABCD", 2, Ellipsis::Add, "ABC..."},
      // "_", "`" and a-z count 0.5: six make 3, which passes 2.
      {"abcdefgh", 2, Ellipsis::Add, "abcdef..."},
      {"_`_`_`", 2, Ellipsis::Add, "_`_`_`..."},
      // "@" and "[" to "^" count 0.7 like digits.
      {"@[\\]^", 3, Ellipsis::Add, "@[\\]^"},
      {"@[\\]^!", 3, Ellipsis::Add, "@[\\]^!..."},
      {"@[\\]^!", 2, Ellipsis::Add, "@[\\]^..."},
      // Twenty times 0.7 is exactly 14, which passes 13 (a floating-point sum falls
      // just short of 14).
      {"01234567890123456789", 13, Ellipsis::Add, "01234567890123456789..."},
      {"01234567890123456789", 14, Ellipsis::Add, "01234567890123456789"},
      // Mixed: 素 1, A 1, b 0.5 -> 2.5; the next 素 makes 3.5, passing 2.
      {"素Ab素素", 2, Ellipsis::Add, "素Ab素..."},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(subString(c.text, c.limit, c.ellipsis), c.result) << c.text << " / " << c.limit;
  }
}

// Width goes by character and not by byte: four characters of one to four bytes make 4 and pass
// the limit 3, while three make 3 and stay whole.
TEST(SubStringTest, CountsTwoAndFourByteCharactersAsOneOfWidthOne) {
  const std::string accented = "é";  // Two bytes.
  const std::string emoji = "😀";     // Four bytes.
  EXPECT_EQ(subString(repeat(accented, 5), 3), repeat(accented, 4) + "...");
  EXPECT_EQ(subString(repeat(emoji, 5), 3), repeat(emoji, 4) + "...");
  EXPECT_EQ(subString(accented + emoji + kWide + "A", 3), accented + emoji + kWide + "A...");
  EXPECT_EQ(subString(accented + emoji + kWide, 3), accented + emoji + kWide);
}

// Each ill-formed unit has width 1, so with limit 1 the second unit ends the cut. The literals are
// split before "A" because a hex escape would otherwise take the letter as another digit.
TEST(SubStringTest, InvalidUtf8NeverCutsInsideASequence) {
  const struct {
    std::string text;
    int limit;
    std::string result;
  } cases[] = {
      // A lone continuation byte and an impossible byte are one character each.
      {"\x80\x80" + kWide, 1, "\x80\x80..."},
      {"\xFF\xFE"
       "A",
       1, "\xFF\xFE..."},
      // A truncated sequence stays whole with its continuation byte.
      {"\xE7\xB4"
       "AB",
       1,
       "\xE7\xB4"
       "A..."},
      {"A\xE7\xB4", 1, "A\xE7\xB4..."},
      // A truncated sequence at the end, never passing the limit.
      {"a\xF0\x9F\x98", 5, "a\xF0\x9F\x98"},
      // An encoded surrogate is three ill-formed bytes.
      {"\xED\xA0\x80", 1, "\xED\xA0..."},
  };
  for (const auto& c : cases)
    EXPECT_EQ(subString(c.text, c.limit), c.result);
}

TEST(SubStringTest, CutsOnlyBetweenUnitsOfIllFormedText) {
  for (const auto& c : qinghe::tests::kUtf8Cases) {
    std::set<std::size_t> boundaries;
    std::size_t at = 0;
    // Adds up the sizes and stores the end of each unit, so sizes 2 and 1 give the offsets 2 and
    // 3. Offset 0 is not stored, so an empty cut would fail the check below.
    for (const auto& unit : c.units)
      boundaries.insert(at += unit.size);
    // No unit is wider than 1, so a limit equal to the number of units already keeps the whole
    // text.
    for (int limit = 0; limit <= static_cast<int>(c.units.size()); ++limit) {
      // Without the dots, the length of the result is also the byte offset of the cut in the text.
      const std::string cut = subString(c.text, limit, Ellipsis::None);
      EXPECT_EQ(c.text.substr(0, cut.size()), cut) << c.what << " / " << limit;
      EXPECT_TRUE(boundaries.count(cut.size())) << c.what << " / " << limit;
    }
    // Every unit that is not ASCII has the width 1, so the limit 0 keeps only the first.
    if (c.units.front().codePoint >= 0x80) {
      EXPECT_EQ(subString(c.text, 0, Ellipsis::None), c.text.substr(0, c.units.front().size))
          << c.what;
    }
  }
}

TEST(CountStringLenTest, CountsEveryUnitOfIllFormedTextOnce) {
  for (const auto& c : qinghe::tests::kUtf8Cases)
    EXPECT_EQ(countStringLen(c.text), c.units.size()) << c.what;
}

TEST(CountStringLenTest, CountsCharacters) {
  EXPECT_EQ(countStringLen(repeat(kWide, 30)), 30u);
  EXPECT_EQ(countStringLen("abc"), 3u);
  EXPECT_EQ(countStringLen(""), 0u);
  EXPECT_EQ(countStringLen("素食 ok"), 5u);
  EXPECT_EQ(countStringLen("é😀素"), 3u);
  // Four units: a stray continuation byte, a truncated sequence of two bytes, "A" and an
  // impossible byte.
  EXPECT_EQ(countStringLen("\x80\xE7\xB4"
                           "A\xFF"),
            4u);
}

// Only the digits at the very start, after at most one minus sign, are grouped, and the rest is
// copied as it is. So "12a3456" keeps its later digits together, and the fraction of "1234.5678"
// gets no comma.
TEST(CoinTest, GroupsTheLeadingDigits) {
  const struct {
    std::string text;
    std::string grouped;
  } cases[] = {
      {"1234567", "1,234,567"},
      {"-1234", "-1,234"},
      {"1234.5678", "1,234.5678"},
      {"123", "123"},
      {"1000", "1,000"},
      {"", ""},
      {"-", "-"},
      {"abc1234", "abc1234"},
      {"-a1234", "-a1234"},
      {"--1234", "--1234"},
      {"12a3456", "12a3456"},
      {"1234567890 views", "1,234,567,890 views"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(coin(c.text), c.grouped) << c.text;
  // The explicit type selects the integer overload, which groups in the same way and keeps the
  // sign.
  EXPECT_EQ(coin(std::int64_t{9876543}), "9,876,543");
  EXPECT_EQ(coin(std::int64_t{-1000}), "-1,000");
}

}  // namespace
}  // namespace qinghe::app::textCode
