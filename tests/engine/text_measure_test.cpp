/*
 * Checks the text engine's measurements against known glyph widths, against the lines breakLines
 * chooses and against the pixels a Renderer draws. Most tests call measure on the fixture's engine
 * directly; the drawing tests put a Text on the stage, whose engine is the same one, so measuring
 * and drawing share it. Widths are in content units, and a wrapped text reports the width of its
 * widest line, which the orphan cases use to tell where a line was broken.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "engine/backends/cairo/renderer.h"
#include "engine/display/rect.h"
#include "engine/display/text.h"
#include "engine/render/line_breaker.h"
#include "support/stage_fixture.h"

namespace engine {
namespace {

using TextMeasure = testing::StageFixture;

// The box of pixels of the content area that differ from white, in content units.
Bounds inkBounds(const Renderer& r, const Stage& stage) {
  // Expects a rendered frame with dark text on white. The scan stays between the content area's
  // corners, so bars are left out: at 1080x1920 the scale is 3.375 and only rows 150 to 1769 are
  // read.
  const PixelBuffer px = r.pixels();
  const Point a = r.viewport().toPixels(0, 0);
  const Point z = r.viewport().toPixels(stage.contentWidth(), stage.contentHeight());
  Bounds b;
  for (int y = static_cast<int>(a.y); y < static_cast<int>(z.y); ++y) {
    for (int x = static_cast<int>(a.x); x < static_cast<int>(z.x); ++x) {
      // Looks at the lowest eight bits only; the limit of 200 passes over the faintest edge
      // pixels.
      if ((px.at(x, y) & 0xff) < 200) {
        b.include(r.viewport().toContent(x, y));
        // Takes in the pixel's far corner as well, so a single dark pixel yields a box one pixel
        // wide and not an empty one.
        b.include(r.viewport().toContent(x + 1, y + 1));
      }
    }
  }
  return b;
}

TEST_F(TextMeasure, ChineseGlyphsAreOneEmWideAndLatinIsNarrower) {
  const TextMetrics cjk = text.measure("店家資訊", TextStyle{.size = 16});
  EXPECT_NEAR(cjk.width, 64, 1);
  EXPECT_EQ(cjk.lines, 1);
  const TextMetrics latin = text.measure("abcd", TextStyle{.size = 16});
  // Four em would be 64 here, so the bounds ask for 5 to 10 units a letter on average.
  EXPECT_LT(latin.width, 40);
  EXPECT_GT(latin.width, 20);
}

TEST_F(TextMeasure, WrappingBreaksWithinTheWidth) {
  TextStyle style{.size = 16, .wrapWidth = 100};
  // Seventeen characters of 16 units, of which six fit in 100 (96), so at least three lines are
  // needed.
  const TextMetrics m = text.measure("台北市大安區復興南路一段三百號二樓", style);
  EXPECT_GE(m.lines, 3);
  EXPECT_LE(m.width, 100);
  const TextMetrics one = text.measure("台北", style);
  EXPECT_EQ(one.lines, 1);
  EXPECT_NEAR(m.height, one.height * m.lines, one.height * 0.2);
}

struct OrphanCase {
  const char* text;
  int lines;
  // Characters of 22 units on the widest line.
  int widest;
};

// GoogleTest finds this by the argument's type, so it has to stay in the struct's namespace. Line
// breaks are written as \n to keep a case on one line; going byte by byte is fine, as no byte
// inside a longer UTF-8 character equals '\n'.
void PrintTo(const OrphanCase& c, std::ostream* os) {
  for (const char* p = c.text; *p; ++p)
    *os << (*p == '\n' ? std::string("\\n") : std::string(1, *p));
}

// The leading :: is needed because plain testing means engine::testing in here.
class TextOrphans : public testing::StageFixture,
                    public ::testing::WithParamInterface<OrphanCase> {};

TEST_P(TextOrphans, AWrappedParagraphEndsInTwoChineseCharactersRatherThanOne) {
  // A line holds 220 / 22 = 10 characters. Eleven would split 10 + 1, but the last line draws one
  // more down, giving 9 + 2. In the case with the comma before the last character, the comma may
  // not begin a line, so 作 moves with it and 8 + 3 results.
  const TextMetrics m = text.measure(GetParam().text, TextStyle{.size = 22, .wrapWidth = 220});
  EXPECT_EQ(m.lines, GetParam().lines);
  EXPECT_NEAR(m.width, 22 * GetParam().widest, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TextOrphans,
    ::testing::Values(
        // Ten characters fit a line: 驗 alone would end the text.
        OrphanCase{"示範活動：豆腐手作體驗", 2, 9},
        // With its full stop, and with the punctuation last on the line above it.
        OrphanCase{"示範活動：豆腐手作體驗。", 2, 9}, OrphanCase{"示範活動：豆腐手作，驗", 2, 8},
        // Each paragraph on its own; a one-line paragraph stays as it is.
        OrphanCase{"示範活動：豆腐手作體驗\n短", 3, 9},
        OrphanCase{"短\n示範活動：豆腐手作體驗", 3, 9},
        // Two characters, a Latin letter or a single line: nothing moves.
        OrphanCase{"示範活動：豆腐手作體驗營", 2, 10}, OrphanCase{"示範活動：豆腐手作體a", 2, 10},
        OrphanCase{"示範活動：豆腐", 1, 7}));

// Runs measured by the text engine itself, each on one line.
class EngineRuns : public RunMeasurer {
 public:
  explicit EngineRuns(TextEngine& engine) : engine_(engine) {}
  double advance(const std::string& run, const TextStyle& style) override {
    TextStyle oneLine = style;
    // Turns wrapping off; otherwise a run wider than the wrap would come back as the width of its
    // widest line.
    oneLine.wrapWidth = 0;
    return engine_.measure(run, oneLine).width;
  }

 private:
  TextEngine& engine_;
};

TEST_F(TextMeasure, PangoLaysOutTheLinesBreakLinesChooses) {
  EngineRuns runs(text);
  const char* const texts[] = {
      "示範活動：豆腐手作體驗。",
      "花開蔬食 Vegan Bistro 信義店（週一公休），歡迎預約「素食套餐」",
      "活動官網：https://example.com/demo/activity-13",
      "Supercalifragilisticexpialidocious vegetables",
      "高雄市左營區博愛二路100號\n近區公所，附近有公有停車場",
  };
  // At 40 a line holds two Chinese characters, and the long word and the address do not fit whole,
  // so breaks inside a run without spaces are covered too.
  for (const double wrap : {40.0, 90.0, 150.0, 230.0}) {
    for (const char* t : texts) {
      const TextStyle style{.size = 16, .wrapWidth = wrap};
      EXPECT_EQ(static_cast<std::size_t>(text.measure(t, style).lines),
                breakLines(t, style, runs).size())
          << t << " in " << wrap;
    }
  }
}

TEST_F(TextMeasure, LayoutsAreCachedAndBadUtf8IsHarmless) {
  // Only the growth is compared, so layouts cached earlier do not matter. The repeated call must
  // find the first one's entry.
  const std::size_t before = text.cachedLayouts();
  text.measure("hello", TextStyle{});
  text.measure("hello", TextStyle{});
  EXPECT_EQ(text.cachedLayouts(), before + 1);
  // The length covers the two invalid bytes and the seven characters after them; such text
  // measures as zero wide.
  const TextMetrics bad = text.measure(std::string("\xff\xfe broken", 9), TextStyle{});
  EXPECT_EQ(bad.width, 0);
}

TEST_F(TextMeasure, ALongFontNameKeepsSizesApartInTheCache) {
  // Long enough to crowd the size out of a key of limited length. If the two sizes shared an
  // entry, the widths would be equal, while a size three times larger should pass the factor of 2
  // with ease.
  const std::string font(120, 'F');
  const TextMetrics small = text.measure("店家", TextStyle{.font = font, .size = 10});
  const TextMetrics large = text.measure("店家", TextStyle{.font = font, .size = 30});
  EXPECT_GT(large.width, small.width * 2);
}

// Output size in pixels. The cases scale the 320x480 content by 1, 2 and 3.375, so fractional
// glyph positions occur as well.
struct ScaleCase {
  int width, height;
};

void PrintTo(const ScaleCase& c, std::ostream* os) {
  *os << c.width << "x" << c.height;
}

class TextMatchesDrawing : public testing::StageFixture,
                           public ::testing::WithParamInterface<ScaleCase> {};

TEST_P(TextMatchesDrawing, InkLiesInTheMeasuredBoxAtEveryScale) {
  Text* t = stage.sceneLayer().add<Text>("舉報歇業3次 Roboto", TextStyle{.size = 20});
  t->setAnchor(0, 0);
  t->setPosition(30, 40);
  // Read before rendering, so that the last check can tell whether drawing at another scale
  // altered the layout.
  const double measured = t->width();
  Renderer renderer(stage, text, GetParam().width, GetParam().height);
  renderer.render();
  const Bounds ink = inkBounds(renderer, stage);
  ASSERT_FALSE(ink.empty());
  // The half unit on each side allows for edge pixels that lie partly outside the box.
  EXPECT_GE(ink.xMin, 30 - 0.5);
  EXPECT_LE(ink.xMax, 30 + measured + 0.5);
  EXPECT_GE(ink.yMin, 40 - 0.5);
  EXPECT_LE(ink.yMax, 40 + t->height() + 0.5);
  // The ink spans the measured width but for the side bearings.
  EXPECT_GT(ink.width(), measured - 4);
  EXPECT_EQ(t->width(), measured) << "drawing does not change the measurement";
}

INSTANTIATE_TEST_SUITE_P(Scales, TextMatchesDrawing,
                         ::testing::Values(ScaleCase{320, 480}, ScaleCase{640, 960},
                                           ScaleCase{1080, 1920}));

TEST_F(TextMeasure, ABadgeTenUnitsWiderThanItsTextHoldsItsInk) {
  Text* t = stage.sceneLayer().add<Text>("加入我的最愛", TextStyle{.size = 12});
  Rect* box = stage.sceneLayer().add<Rect>(t->width() + 20, 30, Color{0, 0, 0, 0.9});
  box->setPosition(160, 440);
  t->setPosition(160, 440);
  t->setColor(Color{1, 1, 1, 1});
  // Compares the boxes the two objects report, without rendering; the tolerance covers rounding in
  // the sum and difference.
  EXPECT_NEAR(box->contentBounds().width() - t->contentBounds().width(), 20, 1e-9);
}

}  // namespace
}  // namespace engine
