/*
 * Lays out small stages, draws them into memory with the Cairo renderer and checks pixels, dirty
 * flags, decode counts and the bytes held for scaled pictures. Tests on HeadlessRender share the
 * stage, text engine, image cache and event loop of their fixture, while drawJpeg builds its own
 * set so that one run cannot affect the next. When pictures are decoded off the event thread the
 * order of calls matters: render asks for the decode, finishDecodes waits for it, loop.pump
 * delivers the result and a second render shows it.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <vector>

#include "engine/backends/cairo/renderer.h"
#include "engine/display/circle.h"
#include "engine/display/image.h"
#include "engine/display/image_sheet.h"
#include "engine/display/line.h"
#include "engine/display/rect.h"
#include "engine/display/text.h"
#include "support/stage_fixture.h"

namespace engine {
namespace {

constexpr Color kBrandGreen = Color::hex(0x6CA019);

// A pixel packs red in bits 16 to 23, green in 8 to 15 and blue in the low byte. The tests mask
// with 0xffffff to leave the top byte out of a comparison.
int red(std::uint32_t p) {
  return static_cast<int>((p >> 16) & 0xff);
}
int green(std::uint32_t p) {
  return static_cast<int>((p >> 8) & 0xff);
}
int blue(std::uint32_t p) {
  return static_cast<int>(p & 0xff);
}

struct HeadlessRender : testing::StageFixture {
  std::filesystem::path outDir = std::filesystem::path(QINGHE_BINARY_DIR) / "test-output";
  HeadlessRender() { std::filesystem::create_directories(outDir); }

  // Counts pixels inside content box b that are darker than mid grey.
  static int darkPixels(const Renderer& r, Bounds b) {
    const PixelBuffer px = r.pixels();
    // Content coordinates become pixels through the viewport: at scale 2 with an 80-pixel bar on
    // the left, content (20, 100) is pixel (120, 200). The corners are cut to whole pixels, and
    // the right and bottom edges are left out.
    const Point a = r.viewport().toPixels(b.xMin, b.yMin);
    const Point z = r.viewport().toPixels(b.xMax, b.yMax);
    int n = 0;
    for (int y = static_cast<int>(a.y); y < static_cast<int>(z.y); ++y) {
      for (int x = static_cast<int>(a.x); x < static_cast<int>(z.x); ++x) {
        // Looking at red alone is enough for black text on white, but pure blue or green would
        // count as dark too.
        if (red(px.at(x, y)) < 128) ++n;
      }
    }
    return n;
  }
};

TEST_F(HeadlessRender, WritesAPngWithTheBarTheTextAndLetterBoxBars) {
  Group& scene = stage.sceneLayer();
  Rect* bar = scene.add<Rect>(320, 50, kBrandGreen);
  bar->setAnchor(0, 0);
  Text* title = scene.add<Text>("店家資訊 Stores", TextStyle{.font = kFontBold, .size = 18});
  title->setAnchor(0, 0);
  title->setPosition(20, 100);
  Rect* card = scene.add<Rect>(100, 60, Paint::gradient(Color{1, 1, 1, 1}, Color{0, 0, 1, 1}));
  card->setAnchor(0, 0);
  card->setPosition(200, 300);
  card->setCornerRadius(8);
  card->setStroke(Color{0, 0, 0, 1}, 1);
  scene.add<Circle>(20, Color{1, 0, 0, 1})->setPosition(60, 400);
  scene.add<Line>(std::vector<Point>{{0, 200}, {320, 200}}, Color{0, 0, 0, 1}, 2);

  // 2x wide: the content is 640 x 960 with 80-pixel bars left and right.
  Renderer renderer(stage, text, 800, 960);
  // The first call draws and clears the stage's dirty flag, so the second finds nothing to do and
  // returns false.
  EXPECT_TRUE(renderer.renderIfDirty());
  EXPECT_FALSE(stage.dirty());
  EXPECT_FALSE(renderer.renderIfDirty()) << "an idle screen costs no drawing";
  const std::string png = (outDir / "headless_render.png").string();
  ASSERT_TRUE(renderer.writePng(png));
  EXPECT_GT(std::filesystem::file_size(png), 1000u);

  const PixelBuffer px = renderer.pixels();
  ASSERT_EQ(px.width, 800);
  EXPECT_DOUBLE_EQ(renderer.viewport().scale, 2);
  EXPECT_EQ(px.at(10, 10) & 0xffffff, 0u) << "letter-box bar";
  // Pixel (400, 50) is content (160, 25), the middle of the green bar: (400 - 80) / 2 = 160 and 50
  // / 2 = 25.
  const std::uint32_t g = px.at(400, 50);
  EXPECT_EQ(red(g), 0x6C);
  EXPECT_EQ(green(g), 0xA0);
  EXPECT_EQ(blue(g), 0x19);
  EXPECT_EQ(px.at(400, 300) & 0xffffff, 0xffffffu) << "white content background";

  const Bounds tb = title->contentBounds();
  EXPECT_GT(darkPixels(renderer, tb), 100) << "text pixels inside the text's bounds";
  // A strip from 2 to 30 units under the text must be blank; ink there would mean that
  // contentBounds reports too small a height.
  Bounds below = tb;
  below.yMin = tb.yMax + 2;
  below.yMax = tb.yMax + 30;
  EXPECT_EQ(darkPixels(renderer, below), 0);

  // Both samples lie on the card's centre line, content x 250, at content y 305 and 355, just
  // inside its top edge at 300 and its bottom edge at 360.
  const std::uint32_t top = px.at(80 + 500, 610), bottom = px.at(80 + 500, 710);
  EXPECT_GT(red(top), red(bottom)) << "vertical gradient from white to blue";
  EXPECT_GT(blue(bottom), 200);
  EXPECT_EQ(red(px.at(80 + 120, 800)), 255) << "circle";
}

TEST_F(HeadlessRender, ContainersClipAndHiddenObjectsAreNotDrawn) {
  Container* c = stage.sceneLayer().add<Container>(50, 50);
  c->setAnchor(0, 0);
  // The child is far larger than its 50 x 50 container, so pixel (75, 75) is inside the child but
  // outside the clip and has to stay white.
  c->add<Rect>(300, 300, Color{0, 0, 0, 1})->setAnchor(0, 0);
  Rect* hidden = stage.sceneLayer().add<Rect>(50, 50, Color{0, 0, 0, 1});
  hidden->setAnchor(0, 0);
  hidden->setPosition(200, 200);
  hidden->setVisible(false);
  Renderer renderer(stage, text, 320, 480);
  renderer.render();
  const PixelBuffer px = renderer.pixels();
  EXPECT_EQ(px.at(25, 25) & 0xffffff, 0u);
  EXPECT_EQ(px.at(75, 75) & 0xffffff, 0xffffffu);
  EXPECT_EQ(px.at(225, 225) & 0xffffff, 0xffffffu);
}

TEST_F(HeadlessRender, DrawsPngJpegAndSheetFramesAndSkipsBrokenFiles) {
  const auto broken = outDir / "broken.jpg";
  // The bytes open like a JPEG and go on as plain text, so the start alone does not make the file
  // loadable. The stream is a temporary: it closes at the end of this statement, which puts the
  // bytes on disk before the Image below reads them.
  std::ofstream(broken, std::ios::binary) << "\xff\xd8\xff\xe0 not really a jpeg";
  Image* jpeg = stage.sceneLayer().add<Image>("images/account_background.jpg", 320, 163);
  jpeg->setAnchor(0, 0);
  EXPECT_TRUE(jpeg->loaded());
  // The pixel width is the file's own, whatever size the picture is drawn at.
  EXPECT_EQ(jpeg->pixelWidth(), 800);
  Image* bad = stage.sceneLayer().add<Image>("broken.jpg", 50, 50, outDir.string());
  EXPECT_FALSE(bad->loaded());
  ImageSheet* tick = stage.sceneLayer().add<ImageSheet>("images/switch-select.png",
                                                        SheetFrames{.frameCount = 2}, 48, 48);
  tick->setAnchor(0, 0);
  tick->setPosition(0, 300);
  Circle* icon = stage.sceneLayer().add<Circle>(28);
  icon->setFillImage("images/account_background.jpg");
  icon->setPosition(250, 400);
  Renderer renderer(stage, text, 320, 480);
  renderer.render();
  const PixelBuffer px = renderer.pixels();
  EXPECT_NE(px.at(250, 400) & 0xffffff, 0xffffffu) << "circle filled with a picture";
  // This point is 27 units right of and below the centre, about 38 away, so it is outside the
  // radius of 28 yet inside the circle's bounding square. It would show the picture if the fill
  // were not cut to the circle.
  EXPECT_EQ(px.at(250 + 27, 400 + 27) & 0xffffff, 0xffffffu) << "outside the circle";
  const std::uint32_t sky = px.at(160, 80);
  EXPECT_NE(sky & 0xffffff, 0xffffffu) << "the picture was drawn";

  // Counts the pixels in the sheet's 48 x 48 box that are not white. It reads through px, which
  // was taken before the second render, so the comparison below works only while a PixelBuffer
  // looks into the renderer's own memory; with a copy both counts would be the same.
  auto frameInk = [&] {
    int n = 0;
    for (int y = 300; y < 348; ++y)
      for (int x = 0; x < 48; ++x)
        n += (px.at(x, y) & 0xffffff) != 0xffffff;
    return n;
  };
  const int empty = frameInk();
  tick->setFrame(1);
  renderer.render();
  EXPECT_NE(frameInk(), empty) << "the ticked frame differs from the empty one";
}

TEST_F(HeadlessRender, APictureZoomedFrameByFrameKeepsBoundedMemory) {
  Image* photo = stage.sceneLayer().add<Image>("images/account_background.jpg", 320, 163);
  Renderer renderer(stage, text, 640, 960);
  // A pinch from 1x to 2x: a new drawn size on every frame, up to 1280 x 652 pixels.
  for (int step = 0; step <= 80; ++step) {
    const double k = 1 + step / 80.0;
    // At step 40, k is 1.5 and the picture covers 960 x 489 pixels. The limit is checked after
    // each frame because a peak in the middle of the pinch would not show at its end.
    photo->setSize(320 * k, 163 * k);
    renderer.render();
    EXPECT_LE(renderer.scaledPictureBytes(), Renderer::kMaxScaledPictureBytes) << "step " << step;
  }
  // Without this the limit would also hold for a renderer that keeps no scaled pictures.
  EXPECT_GT(renderer.scaledPictureBytes(), 0u);
}

// The pixels a 640 x 960 renderer draws for one JPEG picture in box `last`, after first
// drawing it in each box of `before`, in a stage with its own image cache. Off the event
// thread, each frame is drawn again once the decodes it asked for have come back.
std::vector<std::uint32_t> drawJpeg(const std::vector<Bounds>& before, Bounds last,
                                    bool offThread = false) {
  VirtualClock clock;
  EventLoop loop{clock};
  TextEngine text;
  ImageCache images;
  // The stage uses the loop, text engine and cache declared before it, and the renderer uses the
  // stage; locals are destroyed in reverse order, so each user goes before what it uses.
  Stage stage{loop, StageOptions{QINGHE_SOURCE_DIR}, text, images};
  Image* photo = stage.sceneLayer().add<Image>("images/account_background.jpg");
  photo->setAnchor(0, 0);
  Renderer renderer(stage, text, 640, 960);
  renderer.setDecodeOffThread(offThread);
  std::vector<Bounds> boxes = before;
  boxes.push_back(last);
  for (const Bounds& b : boxes) {
    photo->setPosition(b.xMin, b.yMin);
    photo->setSize(b.width(), b.height());
    renderer.render();
    // Waiting for the decodes is not enough, as their results come through the loop. A delivered
    // result marks the stage dirty, and that decides whether the frame is drawn again.
    renderer.finishDecodes();
    loop.pump();
    if (stage.dirty()) renderer.render();
  }
  const PixelBuffer px = renderer.pixels();
  std::vector<std::uint32_t> out;
  // Every third pixel each way gives 214 x 320 samples, which keeps the comparison of two results
  // small.
  for (int y = 0; y < px.height; y += 3)
    for (int x = 0; x < px.width; x += 3)
      out.push_back(px.at(x, y));
  return out;
}

// A JPEG is decoded no larger than it is drawn; drawn larger later, it is decoded again at the
// larger size, so what shows never depends on the smaller sizes it was drawn at before, nor on
// the thread that decoded it.
TEST(JpegDrawnSize, APictureDrawnLargerShowsWhatItShowsDrawnAtThatSizeFirst) {
  struct Case {
    const char* name;
    std::vector<Bounds> before;
    Bounds last;
  };
  // The file is 800 x 408 and the scale is 2, so a box of 400 x 204 needs exactly the file's own
  // size. The tall box covers 200 x 800 pixels: a quarter of the file's width but more than its
  // height, so a decode size chosen from the width alone would be too small.
  const Case cases[] = {
      {"small, then large", {{0, 0, 40, 20}}, {0, 0, 320, 163}},
      {"tiny, small, then full size", {{0, 0, 10, 5}, {10, 10, 90, 50}}, {0, 0, 400, 204}},
      {"stretched tall", {{0, 0, 50, 25}}, {0, 0, 100, 400}},
  };
  for (const Case& c : cases) {
    // The reference is drawn once, at the last size, on the event thread.
    const auto expected = drawJpeg({}, c.last);
    EXPECT_EQ(drawJpeg(c.before, c.last), expected) << c.name;
    EXPECT_EQ(drawJpeg(c.before, c.last, true), expected) << c.name << ", off the event thread";
  }
}

TEST_F(HeadlessRender, AJpegDrawnSmallShowsItsColours) {
  // Decoded at an eighth of its size for 40 x 20, it shows what it shows at 320 x 163.
  Image* photo = stage.sceneLayer().add<Image>("images/account_background.jpg", 40, 20);
  photo->setAnchor(0, 0);
  Image* same = stage.sceneLayer().add<Image>("images/account_background.jpg", 320, 163);
  same->setAnchor(0, 0);
  same->setPosition(0, 200);
  EXPECT_EQ(photo->bitmap(), same->bitmap()) << "one file, one decoded picture";
  Renderer renderer(stage, text, 320, 480);
  renderer.render();
  const PixelBuffer px = renderer.pixels();
  // The sample points match by proportion: the large picture is about 8.15 times as tall and
  // starts at y 200, so y 2 pairs with 216 and y 18 with 347, while x 20 pairs with 160.
  for (const auto& [small, large] :
       {std::pair{px.at(20, 2), px.at(160, 216)}, std::pair{px.at(20, 18), px.at(160, 347)}}) {
    // The two sizes blend different areas of the file into one pixel, so the colours need only be
    // close.
    EXPECT_NEAR(red(small), red(large), 40);
    EXPECT_NEAR(green(small), green(large), 40);
    EXPECT_NEAR(blue(small), blue(large), 40);
  }
}

TEST_F(HeadlessRender, TheScaledCopyOfAPictureNothingHoldsGoesWithTheNextFrame) {
  // The cache is told to forget a picture by its resolved path, not by the name given to the
  // Image.
  const std::string path = stage.resolve("images/account_background.jpg", {});
  Image* photo = stage.sceneLayer().add<Image>("images/account_background.jpg", 160, 80);
  Renderer renderer(stage, text, 320, 480);
  renderer.render();
  ASSERT_GT(renderer.scaledPictureBytes(), 0u);
  photo->setVisible(false);
  renderer.render();
  EXPECT_GT(renderer.scaledPictureBytes(), 0u) << "a hidden picture may show again";
  photo->removeSelf();
  renderer.render();
  EXPECT_GT(renderer.scaledPictureBytes(), 0u) << "the cache still holds the picture";
  // With the Image removed, the cache is the last holder. Forgetting the path frees nothing at
  // once; the next render notices and drops the scaled copy.
  images.forget(path);
  renderer.render();
  EXPECT_EQ(renderer.scaledPictureBytes(), 0u);
}

TEST_F(HeadlessRender, AJpegDecodedOffThreadShowsWhenItsPixelsComeBackDecodedOnce) {
  Rect* placeholder = stage.sceneLayer().add<Rect>(320, 80, Color{0, 0, 0, 1});
  placeholder->setAnchor(0, 0);
  for (double x : {0.0, 160.0}) {
    Image* photo = stage.sceneLayer().add<Image>("images/account_background.jpg", 160, 80);
    photo->setAnchor(0, 0);
    photo->setX(x);
  }
  Renderer renderer(stage, text, 320, 480);
  renderer.setDecodeOffThread(true);
  renderer.render();
  EXPECT_EQ(renderer.pixels().at(80, 40) & 0xffffff, 0u) << "the placeholder shows meanwhile";
  EXPECT_EQ(renderer.pixels().at(240, 40) & 0xffffff, 0u);
  // This frame is drawn while the first request is still open, and it must not start a second
  // decode.
  renderer.render();
  EXPECT_EQ(renderer.offThreadDecodes(), 1u) << "two Images of one file, asked for twice";

  renderer.finishDecodes();
  EXPECT_FALSE(stage.dirty()) << "the pixels come through the event loop";
  loop.pump();
  ASSERT_TRUE(stage.dirty());
  renderer.render();
  // A renderer that decodes on the event thread supplies the expected pixels. ASSERT in the loop
  // stops at the first difference instead of reporting up to 6400 of them.
  Renderer here(stage, text, 320, 480);
  here.render();
  for (int y = 0; y < 80; y += 2)
    for (int x = 0; x < 320; x += 2)
      ASSERT_EQ(renderer.pixels().at(x, y), here.pixels().at(x, y)) << x << ", " << y;
  EXPECT_EQ(renderer.offThreadDecodes(), 1u);
}

TEST_F(HeadlessRender, AnOffThreadDecodeWhosePictureOrRendererHasGoneIsDropped) {
  const std::string path = stage.resolve("images/account_background.jpg", {});
  Image* photo = stage.sceneLayer().add<Image>("images/account_background.jpg", 160, 80);
  {
    // The inner block destroys the renderer after its decode has finished but before the loop
    // delivers the result, so the delivery has nobody to go to. Its render has cleared the dirty
    // flag, which makes the check after the pump meaningful.
    Renderer gone(stage, text, 320, 480);
    gone.setDecodeOffThread(true);
    gone.render();
    gone.finishDecodes();
  }
  loop.pump();
  EXPECT_FALSE(stage.dirty()) << "the renderer that asked has gone";

  Renderer renderer(stage, text, 320, 480);
  renderer.setDecodeOffThread(true);
  renderer.render();
  EXPECT_EQ(renderer.offThreadDecodes(), 1u);
  photo->removeSelf();
  images.forget(path);
  // Removing the picture changed the stage; this frame clears that, so a dirty flag after the pump
  // could come only from the late decode. It also gives the renderer the chance to see that
  // nothing holds the picture.
  renderer.render();
  renderer.finishDecodes();
  loop.pump();
  EXPECT_FALSE(stage.dirty()) << "no one shows the picture any more";
}

}  // namespace
}  // namespace engine
