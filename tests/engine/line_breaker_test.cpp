/*
 * Checks how breakLines cuts a text into lines, using a measurer with fixed widths so that every
 * expected break can be worked out by hand. A table of cases fixes the breaking rules one at a
 * time, and a seeded random test then checks what must hold for any text: order, coverage, fit and
 * width. The results are byte ranges into the original text, so the tests cut the lines out with
 * substr. The last test bounds how often the measurer is asked.
 */
#include "engine/render/line_breaker.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "engine/core/utf8.h"

namespace engine {
namespace {

// Every character of three UTF-8 bytes or more (CJK) is 1 em wide, every other 0.5 em; the em
// is the style's size.
class FixedAdvance : public RunMeasurer {
 public:
  // The width is the sum over the characters, with no kerning: "ab" at size 10 is (0.5 + 0.5) * 10
  // = 10. Each call is counted, whatever the length of the run, for the test that limits
  // measuring.
  double advance(const std::string& run, const TextStyle& style) override {
    ++calls;
    double ems = 0;
    // size() is the character's length in bytes, so CJK punctuation such as 。 counts as a full em
    // too.
    for (const std::string& c : utf8::split(run))
      ems += c.size() >= 3 ? 1 : 0.5;
    return ems * style.size;
  }
  int calls = 0;
};

// With size 1 the wrap width is in ems: a width of 3 holds three CJK characters or six Latin ones.
// Each line is the half-open byte range from begin to end.
std::vector<std::string> linesOf(const std::string& text, double wrapWidth) {
  FixedAdvance measure;
  std::vector<std::string> out;
  for (const BrokenLine& l :
       breakLines(text, TextStyle{.size = 1, .wrapWidth = wrapWidth}, measure))
    out.push_back(text.substr(l.begin, l.end - l.begin));
  return out;
}

struct BreakCase {
  const char* what;
  std::string text;
  // In ems; 0 means that only line feeds break the text.
  double wrapWidth;
  std::vector<std::string> lines;
};

// GoogleTest finds this by argument-dependent lookup and names a failing case by its description
// instead of dumping its bytes.
void PrintTo(const BreakCase& c, std::ostream* os) {
  *os << c.what;
}

class LineBreaking : public ::testing::TestWithParam<BreakCase> {};

TEST_P(LineBreaking, BreaksAsEveryBackendDraws) {
  EXPECT_EQ(linesOf(GetParam().text, GetParam().wrapWidth), GetParam().lines);
}

// The widths are chosen so that a simpler breaker would give other lines. In "tel 02-2700" at 4
// em, "tel 02-" takes 3.5 and would fit, so only the rule about digits sends the whole number to
// the next line. In the web address at 13 em, the part up to the last slash takes 25 * 0.5 = 12.5,
// and one more letter would fit, yet the break stays after the slash.
INSTANTIATE_TEST_SUITE_P(
    Cases, LineBreaking,
    ::testing::Values(
        BreakCase{"empty text is one empty line", "", 5, {""}},
        BreakCase{"no wrap width: one line per paragraph",
                  "台北市大安區\nab cd",
                  0,
                  {"台北市大安區", "ab cd"}},
        BreakCase{"line feeds, an empty line and a last empty line",
                  "一\n\n二\n",
                  5,
                  {"一", "", "二", ""}},
        BreakCase{"a carriage return belongs to the break", "一\r\n二", 5, {"一", "二"}},
        BreakCase{"a text that fits is one line", "店家資訊", 4, {"店家資訊"}},
        BreakCase{"between CJK characters", "一二三四五六七", 3, {"一二三", "四五六", "七"}},
        BreakCase{"between words, the spaces at a wrap left out",
                  "hello world again",
                  3,
                  {"hello", "world", "again"}},
        BreakCase{"several spaces at a wrap", "ab    cd", 1.5, {"ab", "cd"}},
        BreakCase{"a paragraph's last line keeps its spaces", "ab cd  ", 1.5, {"ab", "cd  "}},
        BreakCase{"a word longer than the line breaks between characters",
                  "abcdefghijklmnopqrst",
                  4,
                  {"abcdefgh", "ijklmnop", "qrst"}},
        BreakCase{"after a slash in a web address",
                  "https://example.com/demo/activity-13",
                  13,
                  {"https://example.com/demo/", "activity-13"}},
        BreakCase{"after a hyphen", "vegan-friendly menu", 4, {"vegan-", "friendly", "menu"}},
        BreakCase{"not after a hyphen before a digit", "tel 02-2700", 4, {"tel", "02-2700"}},
        BreakCase{"a long word after a short one starts a line",
                  "ab cdefghij",
                  2,
                  {"ab", "cdef", "ghij"}},
        BreakCase{"Latin and CJK break between each other", "abcd台北市", 3, {"abcd台", "北市"}},
        BreakCase{"no line starts with closing punctuation",
                  "一二三四五六七八九。十",
                  9,
                  {"一二三四五六七八", "九。十"}},
        BreakCase{
            "nor with its ASCII kin", "一二三四五六七八九, ok", 9, {"一二三四五六七八", "九, ok"}},
        BreakCase{"no line ends with opening punctuation",
                  "一二三四五六七八「九」",
                  9,
                  {"一二三四五六七八", "「九」"}},
        BreakCase{"nor with an ASCII bracket", "abcd (ef) gh", 2.5, {"abcd", "(ef)", "gh"}},
        BreakCase{"one character wider than the line stays whole", "台北", 0.5, {"台", "北"}},
        // Ten characters fit a line: 驗 alone would end the paragraph.
        BreakCase{"the last line takes a character from the line above",
                  "示範活動：豆腐手作體驗",
                  10,
                  {"示範活動：豆腐手作", "體驗"}},
        BreakCase{"with its punctuation",
                  "示範活動：豆腐手作體驗。",
                  10,
                  {"示範活動：豆腐手作", "體驗。"}},
        BreakCase{"two when the last above is punctuation",
                  "示範活動：豆腐手作，驗",
                  10,
                  {"示範活動：豆腐手", "作，驗"}},
        BreakCase{"each paragraph on its own",
                  "示範活動：豆腐手作體驗\n短",
                  10,
                  {"示範活動：豆腐手作", "體驗", "短"}},
        BreakCase{"two characters on the last line stay",
                  "示範活動：豆腐手作體驗營",
                  10,
                  {"示範活動：豆腐手作體", "驗營"}},
        BreakCase{"a Latin letter alone stays",
                  "示範活動：豆腐手作體a",
                  10,
                  {"示範活動：豆腐手作體", "a"}},
        BreakCase{
            "a line above of one mark and spaces gives nothing", "，    驗", 1.5, {"，", "驗"}},
        BreakCase{"a short line above keeps what it has",
                  "一二三四\n五六七八九",
                  4,
                  {"一二三四", "五六七八", "九"}}));

// One bad byte spoils the whole text: the well-formed "ab" before it gives no line either. The
// second text is a three-byte character cut off after two bytes.
TEST(LineBreaking, InvalidUtf8GivesNoLine) {
  FixedAdvance measure;
  EXPECT_TRUE(
      breakLines(std::string("ab\xff\xfe", 4), TextStyle{.wrapWidth = 10}, measure).empty());
  EXPECT_TRUE(breakLines(std::string("\xe5\x8f", 2), TextStyle{}, measure).empty());
}

TEST(LineBreaking, LinesCarryTheirAdvanceInTheStyleSize) {
  FixedAdvance measure;
  const std::string text = "台北 101 大樓";
  const auto lines = breakLines(text, TextStyle{.size = 10, .wrapWidth = 40}, measure);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(text.substr(lines[0].begin, lines[0].end - lines[0].begin), "台北 101");
  // Two CJK characters at 10, a space at 5 and three digits at 5 each make 40, exactly the wrap
  // width, so a line may fill it to the edge. The space at the wrap is in neither line nor in the
  // width.
  EXPECT_DOUBLE_EQ(lines[0].width, 20 + 5 + 15);
  EXPECT_EQ(text.substr(lines[1].begin), "大樓");
  EXPECT_DOUBLE_EQ(lines[1].width, 20);
}

// Random texts of CJK, Latin, spaces, punctuation of both kinds, slashes, hyphens, line feeds
// and stray bytes, at random widths from one em up: ill-formed ones give no line; in the others the
// lines keep the text's order, leave out only line feeds and the spaces at wraps, each fits the
// width but for its last paragraph line's spaces, and each carries its measured advance.
TEST(LineBreaking, RandomTextsBreakIntoOrderedLinesThatFitAndCoverTheText) {
  const char* const pieces[] = {"素", "食", "店", "。", "，", "「", "」", "（", "）", "a",  "b",
                                "1",  " ",  " ",  ",",  ".",  "(",  ")",  "/",  "-",  "\n", "…"};
  // The fixed seed gives the same texts on every run, so a failure can be repeated.
  std::mt19937 random(7);
  for (int round = 0; round < 2000; ++round) {
    std::string text;
    const int length = static_cast<int>(random() % 40);
    for (int i = 0; i < length; ++i)
      text += pieces[random() % std::size(pieces)];
    // About one text in ten gets a lone lead byte, which may land in the middle of another
    // character.
    if (random() % 10 == 0) text.insert(random() % (text.size() + 1), 1, '\xe7');
    // The width runs from 2 to 25 at size 2, so it is at least 1 em. The widest character
    // therefore fits a line by itself, and the fit check below needs no exception for it.
    const TextStyle style{.size = 2, .wrapWidth = 2.0 + static_cast<double>(random() % 24)};
    FixedAdvance measure;
    const auto lines = breakLines(text, style, measure);
    if (!utf8::isValid(text)) {
      EXPECT_TRUE(lines.empty()) << text;
      continue;
    }
    // Even an empty text must give a line, as in the table.
    ASSERT_FALSE(lines.empty()) << text;
    // at is the first byte not yet accounted for. A line may not begin before it, which rules out
    // overlaps, and every byte skipped up to the line's begin must be a space or a line feed, so
    // no visible character is lost.
    std::size_t at = 0;
    for (const BrokenLine& l : lines) {
      ASSERT_LE(at, l.begin) << text;
      ASSERT_LE(l.begin, l.end) << text;
      for (; at < l.begin; ++at)
        ASSERT_TRUE(text[at] == ' ' || text[at] == '\n') << text << " at " << at;
      const std::string line = text.substr(l.begin, l.end - l.begin);
      EXPECT_EQ(line.find('\n'), std::string::npos) << text;
      EXPECT_DOUBLE_EQ(l.width, measure.advance(line, style)) << text;
      // For a line of spaces only, find_last_not_of returns npos and adding 1 wraps round to 0,
      // which leaves an empty content of width 0.
      const std::string content = line.substr(0, line.find_last_not_of(' ') + 1);
      EXPECT_LE(measure.advance(content, style), style.wrapWidth) << text << " | " << line;
      at = l.end;
    }
    // What follows the last line is held to the same rule as the gaps between lines.
    for (; at < text.size(); ++at)
      ASSERT_TRUE(text[at] == ' ' || text[at] == '\n') << text;
  }
}

TEST(LineBreaking, ALongParagraphMeasuresFewRunsPerLine) {
  FixedAdvance measure;
  std::string text;
  for (int i = 0; i < 1000; ++i)
    text += "素";
  const auto lines = breakLines(text, TextStyle{.size = 1, .wrapWidth = 20}, measure);
  EXPECT_EQ(lines.size(), 50u);
  // At 1 em each, 1000 characters fill 50 lines of 20, which allows 150 measured runs in all.
  // Measuring again for every character added would take about 1000 and fail here.
  EXPECT_LE(measure.calls, 50 * 3);
}

}  // namespace
}  // namespace engine
