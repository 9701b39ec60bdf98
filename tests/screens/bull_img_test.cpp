/*
 * Runs the bull_img picture viewer on a test host with canned answers and a clock that the tests
 * step with advance(), and runs ZoomGesture alone where only its arithmetic matters. Each scene
 * test starts on the index screen, usually puts picture bytes into the host's temp directory
 * first, then opens the viewer and sends touches or keys. Results are read back from the zoom
 * layer, the gesture and the scene history. Because taps are told apart by time, tests that chain
 * gestures step the clock between them on purpose.
 */
#include "screens/activities/bull_img.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "app/shell/openers.h"
#include "engine/display/circle.h"
#include "engine/host/host.h"
#include "tests/screens/support/screen_fixture.h"

namespace qinghe::screens {
namespace {

using engine::Point;
using engine::Size;
using testing::listAnswer;
using testing::storeRecords;

// The middle of the 320 x 480 screen, and the place where the zoom layer rests at scale 1.
constexpr Point kCentre{160, 240};

// A file that cannot be opened gives an empty string and no error, so a wrong path shows up only
// as a failed expectation in the calling test.
std::string fileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// 480 x 360 pixels: 320 x 240 units at the screen's width.
std::string landscapeJpeg() {
  return fileBytes(std::string(QINGHE_SOURCE_DIR) + "/images/noimg.jpg");
}

// PNG lengths, sizes and checksums all want the most significant byte first: 300 goes out as 00 00
// 01 2c.
void putBigEndian(std::string& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8)
    out.push_back(static_cast<char>((v >> shift) & 0xff));
}

// The bitwise CRC-32 that closes every PNG chunk. Reading through unsigned char keeps bytes above
// 0x7f from being sign-extended, and 0u - (crc & 1u) is either all ones or zero, so the polynomial
// is applied exactly when the low bit was set.
std::uint32_t crc32(const std::string& bytes) {
  std::uint32_t crc = 0xffffffff;
  for (unsigned char c : bytes) {
    crc ^= c;
    for (int k = 0; k < 8; ++k)
      crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

// A grey PNG of width x height pixels (its image data in stored deflate blocks).
std::string greyPng(int width, int height) {
  std::string raw;
  for (int y = 0; y < height; ++y) {
    // Each row starts with filter type 0, meaning its bytes are stored as they are. A 100 x 300
    // picture therefore needs 300 * (1 + 300) = 90300 bytes.
    raw.push_back(0);
    raw.append(static_cast<std::size_t>(width) * 3, static_cast<char>(0x80));
  }
  // The zlib header: deflate with a 32K window. The two bytes read as one big-endian number must
  // be a multiple of 31, so neither can be changed alone.
  std::string zlib = {0x78, 0x01};
  // The at == 0 test lets empty data through once, since the stream needs at least one block. The
  // break at the end then leaves the loop, as at would not move on.
  for (std::size_t at = 0; at < raw.size() || at == 0;) {
    // A stored block holds its length in 16 bits, so 90300 bytes are split into blocks of 65535
    // and 24765.
    const std::size_t n = std::min<std::size_t>(raw.size() - at, 65535);
    // The low bit marks the last block and the two bits above it, both zero, mean stored. Stored
    // blocks end on a byte boundary, so a whole byte can be written here.
    zlib.push_back(at + n == raw.size() ? 1 : 0);
    const auto len = static_cast<std::uint16_t>(n);
    // Unlike the PNG fields, the length goes low byte first and is followed by its complement:
    // 24765 is 0x60bd and gives bd 60 42 9f.
    zlib.push_back(static_cast<char>(len & 0xff));
    zlib.push_back(static_cast<char>(len >> 8));
    zlib.push_back(static_cast<char>(~len & 0xff));
    zlib.push_back(static_cast<char>((~len >> 8) & 0xff));
    zlib.append(raw, at, n);
    at += n;
    if (n == 0) break;
  }
  // Adler-32 over the uncompressed bytes, not over the blocks. The sum a starts at 1, and b, the
  // running sum of a, takes the upper half.
  std::uint32_t a = 1, b = 0;
  for (unsigned char c : raw) {
    a = (a + c) % 65521;
    b = (b + a) % 65521;
  }
  putBigEndian(zlib, (b << 16) | a);

  std::string png = "\x89PNG\r\n\x1a\n";
  // The length counts the data alone, while the CRC covers the type and the data.
  const auto chunk = [&](const std::string& type, const std::string& data) {
    putBigEndian(png, static_cast<std::uint32_t>(data.size()));
    png += type + data;
    putBigEndian(png, crc32(type + data));
  };
  std::string header;
  putBigEndian(header, static_cast<std::uint32_t>(width));
  putBigEndian(header, static_cast<std::uint32_t>(height));
  // Bit depth 8 and colour type 2, three bytes a pixel, which matches the rows above; then default
  // compression, filtering and no interlacing. The braces keep the zero bytes, which a C string
  // would end at.
  header += std::string{8, 2, 0, 0, 0};
  chunk("IHDR", header);
  chunk("IDAT", zlib);
  chunk("IEND", "");
  return png;
}

class BullImg : public testing::ScreenFixture {
 protected:
  BullImg() = default;
  // Lets a derived fixture run the same helpers on another kind of device.
  explicit BullImg(engine::DeviceInfo device) : ScreenFixture(std::move(device)) {}

  void SetUp() override {
    // Set before boot() so that the answer is already in place for requests made during start-up.
    answer("countyallDistance", listAnswer(storeRecords(1), "", 1));
    boot();
    ASSERT_EQ(sceneName(), "index");
  }

  engine::Host& host() { return testHost().host(); }

  void putPicture(const std::string& name, const std::string& bytes) {
    // The stream is a temporary that closes at the end of the statement, so the bytes are on disk
    // before open() is called.
    std::ofstream(host().temp().path() + "/" + name, std::ios::binary) << bytes;
  }

  // Opens the viewer as the activity list does, and waits for its fade.
  void open(const std::string& file = "vposter.jpg") {
    app::openBulletinImage(app(), file, {file}, 1);
    advance(250);
  }

  // Null when no such scene exists, and the helpers below dereference it unchecked, so they may be
  // used only between open() and leaving the viewer.
  BullImgScene* viewer() { return dynamic_cast<BullImgScene*>(app().scenes().scene("bull_img")); }
  const ZoomGesture& gesture() { return viewer()->gesture(); }

  // A finger down and up at once, at the current time.
  void quickTap(Point p) {
    // No time passes between down and up, so an advance() between two taps is exactly the gap from
    // one finger-down to the next.
    press(p.x, p.y);
    release(p.x, p.y);
  }

  // Two fingers on a horizontal line through c, from one spread to the other.
  void pinch(Point c, double from, double to, int steps = 10) {
    // Finger 1 is the left one and finger 2 the right one. Within a step they move one after the
    // other, so the gesture also sees a half-done spread whose midpoint is slightly off c.
    press(c.x - from / 2, c.y, 1);
    press(c.x + from / 2, c.y, 2);
    double d = from;
    for (int i = 1; i <= steps; ++i) {
      advance(16);
      d = from + (to - from) * i / steps;
      moveTo(c.x - d / 2, c.y, 1);
      moveTo(c.x + d / 2, c.y, 2);
    }
    release(c.x - d / 2, c.y, 1);
    release(c.x + d / 2, c.y, 2);
    advance(16);
  }

  Point layerPosition() {
    const engine::Group* layer = viewer()->zoomLayer();
    return Point{layer->x(), layer->y()};
  }
};

TEST_F(BullImg, ShowsTheStoredPictureAtTheScreensWidthOnBlackWithTheBand) {
  putPicture("vposter.jpg", landscapeJpeg());
  open();
  ASSERT_EQ(sceneName(), "bull_img");
  EXPECT_EQ(myapp().reSce.back(), "bull_img");
  const engine::Image* picture = viewer()->picture();
  ASSERT_NE(picture, nullptr);
  // The 480 pixels shrink by 2/3 to 320, which makes the 360 pixels 240 high.
  EXPECT_DOUBLE_EQ(picture->width(), 320);
  EXPECT_DOUBLE_EQ(picture->height(), 240);
  EXPECT_DOUBLE_EQ(picture->alpha(), 1) << "a stored picture shows at once";
  EXPECT_EQ(layerPosition(), kCentre);
  EXPECT_DOUBLE_EQ(viewer()->zoomLayer()->xScale(), 1);
  EXPECT_EQ(gesture().frame(), (Size{320, 240}));
  EXPECT_TRUE(showsText("1/1"));
  EXPECT_EQ(viewer()->counter()->style().emboss, engine::Emboss::Embossed);
  EXPECT_TRUE(viewer()->backControlShown());
  EXPECT_TRUE(urlsTo("image/test").empty());
}

TEST_F(BullImg, APictureTallerThanTheScreenFitsItsHeight) {
  // Filling the width would scale by 3.2 and make the picture 960 high. The height limits it to
  // 1.6, giving 160 x 480.
  putPicture("vtall.png", greyPng(100, 300));
  open("vtall.png");
  const engine::Image* picture = viewer()->picture();
  ASSERT_NE(picture, nullptr);
  EXPECT_DOUBLE_EQ(picture->height(), 480);
  EXPECT_DOUBLE_EQ(picture->width(), 160);
}

TEST_F(BullImg, AMissingPictureIsDownloadedFromTheActivityAddressAndFadesIn) {
  answer("image/test/poster.jpg", landscapeJpeg(), 400);
  open();
  EXPECT_EQ(viewer()->picture(), nullptr);
  const auto urls = urlsTo("image/test/poster.jpg");
  ASSERT_EQ(urls.size(), 1u);
  // The request drops the leading v of the stored name: vposter.jpg on disk is poster.jpg on the
  // server.
  EXPECT_EQ(urls[0], myapp().ACTIVITY_IMG_URL + "poster.jpg?User=test-device");
  // 450 ms after opening, the answer due at 400 ms has arrived but its fade has barely begun.
  advance(200);
  ASSERT_NE(viewer()->picture(), nullptr);
  EXPECT_LT(viewer()->picture()->alpha(), 1);
  advance(250);
  EXPECT_DOUBLE_EQ(viewer()->picture()->alpha(), 1);
  EXPECT_TRUE(host().temp().exists("vposter.jpg")) << "kept for the next opening";
}

TEST_F(BullImg, AFailedDownloadLeavesTheBandAndItsControlsOnBlack) {
  fail("image/test/poster.jpg");
  open();
  advance(100);
  EXPECT_EQ(viewer()->picture(), nullptr);
  EXPECT_TRUE(showsText("1/1"));
  EXPECT_FALSE(host().native().currentAlert()) << "no message";
  tapOn(*viewer()->backControl());
  advance(250);
  EXPECT_EQ(sceneName(), "index");
}

TEST_F(BullImg, ADownloadAnsweredAfterLeavingTouchesNothing) {
  answer("image/test/poster.jpg", landscapeJpeg(), 500);
  open();
  backKey();
  // open() used 250 ms of the 500, so this runs past the answer when the scene is already gone.
  advance(600);
  EXPECT_EQ(sceneName(), "index");
  EXPECT_FALSE(app().scenes().hasScene("bull_img"));
}

// The first tap has no gap before it, so scales holds one entry more than gaps.
struct DoubleTapCase {
  const char* name;
  // Between one finger-down and the next.
  std::vector<engine::TimeMs> gaps;
  // After each tap.
  std::vector<double> scales;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of the
// type. Failures then print the case name and not raw bytes.
void PrintTo(const DoubleTapCase& c, std::ostream* os) {
  *os << c.name;
}

class BullImgDoubleTap : public BullImg, public ::testing::WithParamInterface<DoubleTapCase> {};

TEST_P(BullImgDoubleTap, FlipsBetweenOneAndOneAndAHalf) {
  putPicture("vposter.jpg", landscapeJpeg());
  open();
  const DoubleTapCase& c = GetParam();
  std::vector<double> scales;
  quickTap(kCentre);
  scales.push_back(viewer()->zoomLayer()->xScale());
  for (engine::TimeMs gap : c.gaps) {
    advance(gap);
    quickTap(kCentre);
    scales.push_back(viewer()->zoomLayer()->xScale());
  }
  EXPECT_EQ(scales, c.scales);
  EXPECT_EQ(layerPosition(), kCentre) << "a double tap does not move the picture";
}

// The limit is exclusive: 499 ms still pairs two taps, 500 ms does not. A tap that comes too late
// starts a new pair, so 200, 700, 200 zooms in, holds, then zooms out. A tap that completed a pair
// can also begin the next, which is why three quick taps end at 1 again.
INSTANTIATE_TEST_SUITE_P(
    Table, BullImgDoubleTap,
    ::testing::Values(DoubleTapCase{"TwoQuickTapsZoomIn", {200}, {1, 1.5}},
                      DoubleTapCase{"JustInside", {499}, {1, 1.5}},
                      DoubleTapCase{"HalfASecondIsTooSlow", {500}, {1, 1}},
                      DoubleTapCase{"AfterAPauseTwoMoreZoomOut", {200, 700, 200}, {1, 1.5, 1.5, 1}},
                      DoubleTapCase{"ThreeQuickTapsZoomInAndOut", {200, 200}, {1, 1.5, 1}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(BullImg, ADoubleTapWithASecondFingerDownIsNoDoubleTap) {
  putPicture("vposter.jpg", landscapeJpeg());
  open();
  press(100, 240, 1);
  advance(100);
  // Only 100 ms after the first finger-down, so time alone would allow a double tap; what rules it
  // out is that the first finger is still down.
  press(220, 240, 2);
  EXPECT_EQ(gesture().fingersDown(), 2);
  EXPECT_DOUBLE_EQ(gesture().scale(), 1);
  EXPECT_FALSE(gesture().zoomed());
}

TEST_F(BullImg, PinchingApartEnlargesThePictureAboutThePointBetweenTheFingers) {
  putPicture("vposter.jpg", landscapeJpeg());
  open();
  const Point between{200, 260};
  // The picture's point under the fingers, in its own units.
  const Point local{between.x - kCentre.x, between.y - kCentre.y};
  // The local point is (40, 20), so at scale 2 the layer must lie at (200 - 80, 260 - 40) = (120,
  // 220). That is within the pan limits at this scale, so clamping does not disturb the result.
  pinch(between, 60, 120);
  const double s = viewer()->zoomLayer()->xScale();
  EXPECT_NEAR(s, 2, 1e-9) << "the spread doubled";
  const Point p = layerPosition();
  EXPECT_NEAR(p.x + local.x * s, between.x, 1e-9);
  EXPECT_NEAR(p.y + local.y * s, between.y, 1e-9);
  EXPECT_EQ(gesture().fingersDown(), 0);
  EXPECT_TRUE(gesture().points().empty());
}

TEST_F(BullImg, PinchingTogetherNeverMakesThePictureSmallerThanItsFrame) {
  putPicture("vposter.jpg", landscapeJpeg());
  open();
  // The spread falls to a fifth, which would give 0.2 without the lower limit of 1.
  pinch(kCentre, 200, 40);
  EXPECT_DOUBLE_EQ(viewer()->zoomLayer()->xScale(), 1);
  EXPECT_EQ(layerPosition(), kCentre);

  // Each gesture begins past the double-tap time of the one before.
  advance(600);
  // Off centre and 2.5 times the spread, so the layer is both enlarged and displaced before the
  // next pinch shrinks it back.
  pinch(Point{220, 280}, 60, 150);
  ASSERT_GT(gesture().scale(), 2);
  EXPECT_NE(layerPosition(), kCentre);
  advance(600);
  pinch(Point{200, 280}, 200, 20, 20);
  EXPECT_DOUBLE_EQ(gesture().scale(), 1);
  EXPECT_EQ(layerPosition(), kCentre) << "at scale 1 the picture sits in its frame";
}

TEST(ZoomGesture, AFingerOnTheCentreDoesNotCountTowardsTheSpread) {
  ZoomGesture g(kCentre, ZoomGesture::Release::Remove);
  g.setFrame({320, 240});
  // Both fingers start on the same spot, so the starting spread is zero and a plain ratio against
  // it would not be finite. The 1000 ms between them keeps the second from counting as a double
  // tap.
  g.fingerDown(1, kCentre, 0);
  g.fingerDown(2, kCentre, 1000);
  g.fingerMoved(2, Point{200, 240});
  EXPECT_TRUE(std::isfinite(g.scale()));
  EXPECT_GE(g.scale(), 1);
  g.fingerMoved(1, Point{120, 240});
  EXPECT_TRUE(std::isfinite(g.scale()));
  EXPECT_GT(g.scale(), 1);
}

// drag is how far the finger travels, and expected is where the layer ends up, not the finger.
struct PanCase {
  double scale;
  Point drag;
  Point expected;
};

void PrintTo(const PanCase& c, std::ostream* os) {
  *os << "scale " << c.scale << " drag (" << c.drag.x << ", " << c.drag.y << ")";
}

class PanClamp : public ::testing::TestWithParam<PanCase> {};

// A 320 x 240 frame on a 320 x 480 screen: at scale s the layer may lie (s - 1) * 160 left
// or right and (s - 1) * 120 above or below the centre.
TEST_P(PanClamp, TheEdgeStopsAtTheEdgeOfTheUnzoomedFrame) {
  const PanCase& c = GetParam();
  ZoomGesture g(kCentre, ZoomGesture::Release::Remove);
  g.setFrame({320, 240});
  g.setLayer(c.scale, kCentre);
  // Away from the centre on purpose: the layer must follow the finger's movement, not jump to its
  // position.
  const Point from{150, 250};
  g.fingerDown(1, from, 0);
  for (int i = 1; i <= 8; ++i)
    g.fingerMoved(1, Point{from.x + c.drag.x * i / 8, from.y + c.drag.y * i / 8});
  g.fingerUp(1);
  EXPECT_DOUBLE_EQ(g.scale(), c.scale) << "one finger only moves";
  EXPECT_NEAR(g.position().x, c.expected.x, 1e-9);
  EXPECT_NEAR(g.position().y, c.expected.y, 1e-9);
  // The picture still covers its frame.
  EXPECT_LE(g.position().x - 160 * c.scale, 0 + 1e-9);
  EXPECT_GE(g.position().x + 160 * c.scale, 320 - 1e-9);
  EXPECT_LE(g.position().y - 120 * c.scale, 120 + 1e-9);
  EXPECT_GE(g.position().y + 120 * c.scale, 360 - 1e-9);
}

// Each axis is limited by itself. At scale 3, a drag of (-50, 500) moves x freely to 110, while y
// stops at 240 + 240 = 480.
INSTANTIATE_TEST_SUITE_P(
    Table, PanClamp,
    ::testing::Values(PanCase{1, {50, 30}, {160, 240}}, PanCase{1, {-200, 0}, {160, 240}},
                      PanCase{1.5, {40, 50}, {200, 290}}, PanCase{1.5, {0, 100}, {160, 300}},
                      PanCase{2, {100, 0}, {260, 240}}, PanCase{2, {300, 0}, {320, 240}},
                      PanCase{2, {-300, -300}, {0, 120}}, PanCase{3, {-50, 500}, {110, 480}}));

TEST_F(BullImg, AtScaleOneADragDoesNotMoveThePictureAndZoomedItStopsAtTheFrame) {
  putPicture("vposter.jpg", landscapeJpeg());
  open();
  drag(160, 240, 260, 300);
  EXPECT_EQ(layerPosition(), kCentre);
  advance(600);
  quickTap(kCentre);
  advance(100);
  quickTap(kCentre);
  ASSERT_DOUBLE_EQ(gesture().scale(), 1.5);
  advance(600);
  // The drag of (140, -140) asks for (300, 100), beyond the limit on both axes.
  drag(160, 240, 300, 100);
  // At 1.5 the layer may lie 80 left or right and 60 above or below the centre.
  EXPECT_EQ(layerPosition(), (Point{240, 180}));
  // The picture is now 480 x 360 around (240, 180): its left edge is at 0 and its bottom edge at
  // 360, both on the edges of the unzoomed frame.
  const engine::Bounds seen = viewer()->picture()->contentBounds();
  EXPECT_DOUBLE_EQ(seen.xMin, 0);
  EXPECT_DOUBLE_EQ(seen.yMin, 0);
}

TEST_F(BullImg, ADoubleTapAfterAPanKeepsThePictureInItsFrame) {
  putPicture("vposter.jpg", landscapeJpeg());
  open();
  // Three times the spread leaves 320 units of travel to either side, so the drag of -140 below is
  // not cut short and the layer reaches x = 20.
  pinch(kCentre, 60, 180);
  ASSERT_GT(gesture().scale(), 2.5);
  advance(600);
  drag(160, 240, 20, 240);
  ASSERT_LT(layerPosition().x, 160 - 80);
  advance(600);
  // From 3 the double tap goes to 1.5, not to 1. Only 80 units of travel are left there, so the
  // layer has to be pulled back from x = 20 to 80.
  quickTap(kCentre);
  advance(100);
  quickTap(kCentre);
  EXPECT_DOUBLE_EQ(gesture().scale(), 1.5);
  EXPECT_DOUBLE_EQ(layerPosition().x, 160 - 80);
}

TEST_F(BullImg, ATapHidesAndShowsTheBackControlOnceNoSecondTapFollows) {
  putPicture("vposter.jpg", landscapeJpeg());
  open();
  // Kept across the hiding and showing: the button is made transparent, not removed, so its alpha
  // can still be read.
  engine::Button* back = viewer()->backControl();
  // Below the picture, whose frame ends at y = 360, so a tap on the black area counts too.
  quickTap(Point{160, 450});
  advance(400);
  EXPECT_TRUE(viewer()->backControlShown()) << "a second tap may still follow";
  // 750 ms after the tap, past the half second in which a second one could pair with it.
  advance(350);
  EXPECT_FALSE(viewer()->backControlShown());
  EXPECT_DOUBLE_EQ(back->alpha(), 0);
  EXPECT_TRUE(showsText("1/1")) << "the counter stays";

  // The top-left corner now belongs to the picture: a tap there shows the control again.
  tapOn(*back);
  EXPECT_EQ(sceneName(), "bull_img");
  advance(750);
  EXPECT_TRUE(viewer()->backControlShown());
  EXPECT_DOUBLE_EQ(back->alpha(), 1);

  // Neither a double tap nor a drag toggles it.
  quickTap(kCentre);
  advance(100);
  quickTap(kCentre);
  advance(800);
  drag(100, 300, 200, 300);
  advance(800);
  EXPECT_TRUE(viewer()->backControlShown());
}

TEST_F(BullImg, TheBackControlReturnsToTheListAsItWasLeft) {
  putPicture("vposter.jpg", landscapeJpeg());
  open();
  tapOn(*viewer()->backControl());
  advance(250);
  EXPECT_EQ(sceneName(), "index");
  EXPECT_EQ(app().history(), std::vector<std::string>{"index"});
  EXPECT_FALSE(app().scenes().hasScene("bull_img"));
}

TEST_F(BullImg, OneBackKeyLeavesTheViewerByOneStep) {
  putPicture("vposter.jpg", landscapeJpeg());
  open();
  ASSERT_EQ(myapp().reSce.size(), 2u);
  backKey();
  advance(250);
  EXPECT_EQ(sceneName(), "index");
  EXPECT_EQ(app().history(), std::vector<std::string>{"index"});
  // The viewer used the key up, so it did not also reach the app's handling, which would have
  // ended the app.
  EXPECT_FALSE(host().lifecycle().exitRequested());
  // With the viewer gone the app's own handling is back: on the last screen the key ends the app.
  backKey();
  EXPECT_TRUE(host().lifecycle().exitRequested());
}

TEST_F(BullImg, OtherKeysAreLeftToTheApp) {
  putPicture("vposter.jpg", landscapeJpeg());
  open();
  // A false result means that no handler took the key.
  EXPECT_FALSE(host().keys().dispatch(engine::KeyEvent{"volumeUp", engine::KeyPhase::Up}));
  EXPECT_EQ(sceneName(), "bull_img");
}

TEST_F(BullImg, MultiTouchIsOnWhileTheViewerIsShownAndAsBeforeAfterwards) {
  putPicture("vposter.jpg", landscapeJpeg());
  EXPECT_EQ(testHost().touch().multiTouch(), engine::MultiTouch::Off);
  open();
  EXPECT_EQ(testHost().touch().multiTouch(), engine::MultiTouch::On);
  backKey();
  advance(250);
  EXPECT_EQ(testHost().touch().multiTouch(), engine::MultiTouch::Off);

  // With multi-touch on beforehand, a viewer that simply switched it off on leaving would fail
  // here; it has to restore the earlier state.
  host().multiTouch().enable();
  open();
  tapOn(*viewer()->backControl());
  advance(250);
  EXPECT_EQ(testHost().touch().multiTouch(), engine::MultiTouch::On) << "left as it was";
}

// The same viewer on simulator hardware, where a lifted finger stays behind as a point so that a
// single mouse can pinch.
class BullImgOnSimulator : public BullImg {
 protected:
  BullImgOnSimulator()
      : BullImg(engine::DeviceInfo{"test-device", engine::Platform::Android,
                                   engine::Hardware::Simulator, "1", "1.0.0"}) {}

  // Counts the circles drawn for lingering points and skips other children of the group. It needs
  // an open viewer.
  int marks() {
    int n = 0;
    const engine::Group& group =
        *static_cast<engine::Group*>(viewer()->view().find("bull_img lingering points"));
    for (std::size_t i = 0; i < group.numChildren(); ++i)
      n += group.child(i)->kind() == engine::DisplayObject::Kind::Circle;
    return n;
  }
};

TEST_F(BullImgOnSimulator, ALiftedFingerLingersAsASecondFingerUntilDoubleTapped) {
  putPicture("vposter.jpg", landscapeJpeg());
  open();
  const Point lingering{120, 240};
  quickTap(lingering);
  EXPECT_EQ(gesture().fingersDown(), 0);
  ASSERT_EQ(gesture().points().size(), 1u);
  EXPECT_FALSE(gesture().points()[0].finger);
  EXPECT_EQ(marks(), 1);

  // The mouse, as a second finger, pinches against the lingering point.
  advance(600);
  // The spread from the point at x = 120 grows from 80 to 160. When the mouse lifts, its own point
  // stays at x = 280, which makes two.
  drag(200, 240, 280, 240);
  EXPECT_GT(gesture().scale(), 1.3);
  EXPECT_EQ(gesture().points().size(), 2u);

  // A double tap on a lingering point removes it, and zooms nothing.
  advance(600);
  const double scale = gesture().scale();
  quickTap(lingering);
  advance(100);
  quickTap(lingering);
  EXPECT_DOUBLE_EQ(gesture().scale(), scale);
  EXPECT_EQ(gesture().points().size(), 1u);
  EXPECT_EQ(marks(), 1);
}

TEST_F(BullImgOnSimulator, AFingerLiftedOffTheScreenDoesNotLinger) {
  putPicture("vposter.jpg", landscapeJpeg());
  open();
  // The drag ends at x = 330, beyond the 320 wide screen, so the finger lifts outside it.
  drag(160, 300, 330, 300);
  EXPECT_TRUE(gesture().points().empty());
  EXPECT_EQ(marks(), 0);
}

}  // namespace
}  // namespace qinghe::screens
