/*
 * Checks what paintStage sends to a canvas, and how Viewport::fit places the content in an output
 * of another shape. The painting tests build objects on the fixture's stage, paint them into a
 * RecordingCanvas and compare its strings with expected ones. That canvas draws nothing: it
 * follows save, restore and transform to keep the current matrix and stamps it on each call it
 * logs, so one string shows both the call's own units and where they land. The strings are
 * compared in order, so painting in another order fails too.
 */
#include "engine/render/stage_painter.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "engine/display/circle.h"
#include "engine/display/group.h"
#include "engine/display/image.h"
#include "engine/display/rect.h"
#include "engine/display/text.h"
#include "engine/render/bitmap.h"
#include "engine/render/canvas.h"
#include "support/stage_fixture.h"

namespace engine {
namespace {

// Writes down what is drawn, with the transform it is drawn under, in output pixels.
class RecordingCanvas : public Canvas {
 public:
  std::vector<std::string> calls;

  void save() override { stack_.push_back(m_); }
  // Needs an earlier save, since back() on an empty stack is undefined. Neither save nor restore
  // leaves an entry in calls.
  void restore() override {
    m_ = stack_.back();
    stack_.pop_back();
  }
  // Multiplies on the right, so m acts in the units already set up: under a scale of 2 and an
  // offset of 80, a move by 10 lands at 80 + 2 * 10 = 100.
  void transform(const Affine& m) override { m_ = m_ * m; }
  void clipRect(const Bounds& b) override { log("clipRect", b.xMin, b.yMin, b.xMax, b.yMax); }
  void clip() override { log("clip"); }
  void beginPath() override {}
  void moveTo(double, double) override {}
  void lineTo(double, double) override {}
  void rect(double x, double y, double w, double h) override { log("rect", x, y, w, h); }
  void arc(double cx, double cy, double r, double, double) override { log("arc", cx, cy, r); }
  void closePath() override {}
  // Red stands for the whole colour here, which is enough to tell the tests' red and green
  // rectangles apart.
  void fill(const Paint& p, double alpha, double top, double bottom) override {
    log("fill", p.color.r, alpha, top, bottom);
  }
  void stroke(Color c, double width, double alpha) override { log("stroke", c.r, width, alpha); }
  void clear(Color c) override { log("clear", c.r, c.g, c.b); }
  // Logs the colour's alpha and the object's alpha apart, so a test sees that the painter passes
  // both on without multiplying them.
  void drawText(const std::string& text, const TextStyle&, Color c, double x, double y,
                double alpha) override {
    log("text " + text, c.r, c.a, x, y, alpha);
  }
  void drawBitmap(const std::shared_ptr<const Bitmap>&, const Bounds& src, const Bounds& dst,
                  double alpha) override {
    log("bitmap", src.width(), dst.xMin, dst.yMin, dst.xMax, dst.yMax, alpha);
  }

 private:
  template <typename... Numbers>
  void log(const std::string& what, Numbers... n) {
    // A default stream writes 40 and 0.5 without trailing zeros, and the expected strings rely on
    // that form.
    std::ostringstream out;
    out << what << " @" << m_.tx << "," << m_.ty << " x" << m_.a;
    ((out << ' ' << n + 0.0), ...);  // no "-0"
    calls.push_back(out.str());
  }

  // Starts as the identity, hence "@0,0 x1" on calls made before any transform.
  Affine m_;
  std::vector<Affine> stack_;
};

using StagePainter = testing::StageFixture;

TEST_F(StagePainter, ViewportFitsTheContentCentredWithBars) {
  struct Case {
    int width, height;
    double scale, offsetX, offsetY;
  };
  // The smaller ratio sets the scale and the space left over is halved: 800x960 gives min(2.5, 2)
  // = 2, so the content takes 640 pixels and leaves 80 on each side. 640x1060 leaves 100 rows, 50
  // above; 160x480 shrinks to 0.5 and leaves 240, 120 above.
  for (const Case c : {Case{320, 480, 1, 0, 0}, Case{800, 960, 2, 80, 0}, Case{640, 1060, 2, 0, 50},
                       Case{160, 480, 0.5, 0, 120}}) {
    const Viewport v = Viewport::fit(320, 480, c.width, c.height);
    EXPECT_DOUBLE_EQ(v.scale, c.scale) << c.width << "x" << c.height;
    EXPECT_DOUBLE_EQ(v.offsetX, c.offsetX) << c.width << "x" << c.height;
    EXPECT_DOUBLE_EQ(v.offsetY, c.offsetY) << c.width << "x" << c.height;
  }
}

TEST_F(StagePainter, PaintsBarsBackgroundAndTheTreeUnderEachTransform) {
  stage.setBackground(Color{0, 0, 1, 1});
  Container* box = stage.sceneLayer().add<Container>(100, 50);
  box->setAnchor(0, 0);
  box->setPosition(10, 20);
  Rect* r = box->add<Rect>(30, 40, Color{1, 0, 0, 1});
  r->setAnchor(0, 0);
  r->setPosition(5, 5);
  r->setAlpha(0.5);
  r->setStroke(Color{0, 0, 0, 1}, 2);

  RecordingCanvas canvas;
  // Scale 2 with an 80 pixel bar on the left puts the container at 80 + 2 * 10 = 100 and 2 * 20 =
  // 40, and the rectangle 5 units further in at (110, 50).
  const Viewport v = Viewport::fit(320, 480, 800, 960);
  paintStage(stage, canvas, v, 800, 960, Color{1, 1, 1, 1});
  const std::vector<std::string> expected = {
      "clear @0,0 x1 0 0 0",             // the bars
      "clipRect @0,0 x1 80 0 720 960",   // the content area
      "clear @0,0 x1 0 0 1",             // in the stage's background
      "clipRect @100,40 x2 0 0 100 50",  // the container's clip, in its units
      "rect @110,50 x2 0 0 30 40",       // the rectangle's own box
      "fill @110,50 x2 1 0.5 0 40",      // its alpha; a gradient would run over its height
      "stroke @110,50 x2 0 2 0.5",
  };
  EXPECT_EQ(canvas.calls, expected);
}

TEST_F(StagePainter, SkipsWhatLiesOutsideTheOutputAfterItsParentsMoves) {
  Group* list = stage.sceneLayer().add<Group>();
  Rect* near = list->add<Rect>(50, 50, Color{1, 0, 0, 1});
  near->setAnchor(0, 0);
  near->setPosition(0, 600);
  Rect* far = list->add<Rect>(50, 50, Color{0, 1, 0, 1});
  far->setAnchor(0, 0);
  far->setPosition(0, 1200);
  // Paints into a fresh canvas each time, so the second result holds nothing from the first, and
  // keeps the fills only.
  const auto rects = [&] {
    RecordingCanvas canvas;
    paintStage(stage, canvas, Viewport::fit(320, 480, 320, 480), 320, 480, Color{1, 1, 1, 1});
    std::vector<std::string> out;
    for (const std::string& c : canvas.calls)
      if (c.rfind("fill", 0) == 0) out.push_back(c);
    return out;
  };
  // Both rectangles start below the 480 rows of output. After the scroll the first lies at 600 -
  // 500 = 100, the second at 1200 - 500 = 700.
  EXPECT_TRUE(rects().empty());
  list->setY(-500);  // scrolled: the first comes in, the second stays below the output
  EXPECT_EQ(rects(), std::vector<std::string>{"fill @0,100 x1 1 1 0 50"});
}

TEST_F(StagePainter, AnEmbossedTextDrawsAFaintWhiteCopyOneUnitLowerFirst) {
  Text* t = stage.sceneLayer().add<Text>(
      "店家", TextStyle{.color = Color{0.2, 0, 0, 1}, .emboss = Emboss::Embossed});
  t->setAnchor(0, 0);
  t->setAlpha(0.5);
  RecordingCanvas canvas;
  paintStage(stage, canvas, Viewport::fit(320, 480, 320, 480), 320, 480, Color{1, 1, 1, 1});
  // The text's two draws are the last calls. In the first, 1 and 0.4 are the white's red and
  // alpha, 0 and 1 the position, and 0.5 the object's alpha, which both copies share.
  const std::vector<std::string> texts(canvas.calls.end() - 2, canvas.calls.end());
  EXPECT_EQ(texts, (std::vector<std::string>{"text 店家 @0,0 x1 1 0.4 0 1 0.5",
                                             "text 店家 @0,0 x1 0.2 1 0 0 0.5"}));
}

TEST_F(StagePainter, ACirclesPictureCoversItsBoxClippedToTheCircle) {
  Circle* c = stage.sceneLayer().add<Circle>(20);
  c->setFillImage("Icon-xxxhdpi.png");
  // Stops the test before the picture's width is read through the pointer below. No loop turn runs
  // in between, so the picture must be there as soon as it is set.
  ASSERT_TRUE(c->fillImage() && !c->fillImage()->empty());
  // The anchor keeps its default, which is the centre: a radius of 20 makes the box start at 100 -
  // 20 = 80.
  c->setPosition(100, 100);
  c->setStroke(Color{0, 0, 0, 1}, 1);
  RecordingCanvas canvas;
  paintStage(stage, canvas, Viewport::fit(320, 480, 320, 480), 320, 480, Color{1, 1, 1, 1});
  const double side = c->fillImage()->width();
  const std::vector<std::string> drawn(canvas.calls.end() - 4, canvas.calls.end());
  // The cast to int matters because std::to_string writes a double with six decimals, which the
  // log's stream does not.
  const std::vector<std::string> expected = {
      "arc @80,80 x1 20 20 20", "clip @80,80 x1",
      "bitmap @80,80 x1 " + std::to_string(static_cast<int>(side)) + " 0 0 40 40 1",
      "stroke @80,80 x1 0 1 1"};
  EXPECT_EQ(drawn, expected);
}

}  // namespace
}  // namespace engine
