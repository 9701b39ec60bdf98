/*
 * Drives web views, maps, share calls and text fields through NativeUi and checks what they draw,
 * record and report. Taps and time come from the fixture, whose opened list and log receive what
 * would otherwise go to the platform. Objects are tied to an owner by a lifetime token in their
 * placement, so several tests end the owner or its screen and then advance time before checking
 * that the object has gone. The last test follows one field through overlays, transitions and the
 * removal of its screen.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "engine/display/text.h"
#include "engine/native/scene_link.h"
#include "engine/scene/scene_manager.h"
#include "support/native_fixture.h"

namespace engine {
namespace {

using NativeViews = testing::NativeFixture;

// Whether some text drawn under g reads `text`.
bool drawsText(const Group& g, const std::string& text) {
  for (std::size_t i = 0; i < g.numChildren(); ++i) {
    const DisplayObject* c = g.child(i);
    // The kind is compared first because static_cast does not check the type.
    if (c->kind() == DisplayObject::Kind::Text && static_cast<const Text*>(c)->text() == text &&
        c->visible())
      return true;
    // Both kinds are searched through their Group base, so a text is found at any depth.
    if ((c->kind() == DisplayObject::Kind::Group || c->kind() == DisplayObject::Kind::Container) &&
        drawsText(static_cast<const Group&>(*c), text))
      return true;
  }
  return false;
}

TEST_F(NativeViews, AWebViewRecordsItsAddressAndOpensItInTheBrowserOnATap) {
  WebView* web = ui.addWebView(NativePlacement{160, 260, 320, 440});
  EXPECT_FALSE(web->openInBrowser());  // nothing loaded yet
  web->request("https://example.org/activity?id=3");
  EXPECT_EQ(web->lastUrl(), "https://example.org/activity?id=3");
  EXPECT_TRUE(drawsText(web->view(), "https://example.org/activity?id=3"));

  DisplayObject* open = web->view().find("webViewOpen");
  ASSERT_NE(open, nullptr);
  // Tapping the middle of the button's own bounds keeps the test independent of where the view
  // lays it out.
  const Bounds b = open->contentBounds();
  tap((b.xMin + b.xMax) / 2, (b.yMin + b.yMax) / 2);
  EXPECT_EQ(opened, (std::vector<std::string>{"https://example.org/activity?id=3"}));
  EXPECT_EQ(ui.webViews(), (std::vector<WebView*>{web}));
}

TEST_F(NativeViews, AWebViewWithoutAnOpenerOnlyRecords) {
  // Made without options, this NativeUi has nothing to open addresses with, so openInBrowser
  // reports false even though an address is loaded. The request is still recorded.
  NativeUi bare(stage, log);
  WebView* web = bare.addWebView(NativePlacement{});
  web->request("https://www.youtube.com/watch?v=abc");
  EXPECT_FALSE(web->openInBrowser());
  EXPECT_EQ(web->requests(), (std::vector<std::string>{"https://www.youtube.com/watch?v=abc"}));
}

TEST_F(NativeViews, AMapDrawsItsMarkerAtItsPlaceAndReportsTaps) {
  // The map's placement carries this token, so the test can end the map's owner at a moment of its
  // choosing.
  auto owner = std::make_unique<Lifetime>();
  MapView* map = ui.addMapView(NativePlacement{160, 135, 320, 180, owner->token()});
  map->setRegion(MapRegion{22.666634, 120.300000, 0.001, 0.001});
  const MarkerId id =
      map->addMarker(MapMarker{22.666634, 120.3, "素食餐廳", "images/location_r.png"});
  EXPECT_NE(id, 0u);
  EXPECT_TRUE(drawsText(map->view(), "素食餐廳"));
  EXPECT_TRUE(drawsText(map->view(), "22.666634, 120.300000"));
  // The marker sits at the centre of the region, which must fall on the centre of the placement:
  // its first two numbers are the middle, not a corner.
  const Point p = map->project(22.666634, 120.3);
  EXPECT_DOUBLE_EQ(p.x, 160);
  EXPECT_DOUBLE_EQ(p.y, 135);

  std::vector<MapTapEvent> taps;
  map->setTapListener([&](const MapTapEvent& t) { taps.push_back(t); });
  tap(240, 135);  // a quarter of the span east of the centre
  ASSERT_EQ(taps.size(), 1u);
  EXPECT_NEAR(taps[0].latitude, 22.666634, 1e-9);
  // The tap is 80 of 320 units right of the centre: 0.25 * 0.001 = 0.00025 degrees added to 120.3.
  // It is level with the centre, so the latitude stays.
  EXPECT_NEAR(taps[0].longitude, 120.30025, 1e-9);

  // A tap straight after the owner ends must already go unreported. The list of maps is checked
  // only after time has moved on.
  owner.reset();
  tap(240, 135);
  EXPECT_EQ(taps.size(), 1u);
  advance(20);
  EXPECT_TRUE(ui.mapViews().empty());
}

TEST_F(NativeViews, AMapRefusesNumbersThatAreNotFinite) {
  MapView* map = ui.addMapView(NativePlacement{});
  const double nan = std::numeric_limits<double>::quiet_NaN();
  map->setRegion(MapRegion{25.03, 121.56, 0.01, 0.01});
  // A region with one NaN is refused as a whole, and the previous one stays.
  map->setRegion(MapRegion{nan, 121.0, 0.01, 0.01});
  EXPECT_DOUBLE_EQ(map->region().latitude, 25.03);
  // Finite numbers out of range are corrected instead of refused: latitude 95 becomes 90, a span
  // of 0 becomes positive and -0.5 becomes 0.5.
  map->setRegion(MapRegion{95, 121.0, 0, -0.5});
  EXPECT_DOUBLE_EQ(map->region().latitude, 90);
  EXPECT_GT(map->region().latitudeSpan, 0);
  EXPECT_DOUBLE_EQ(map->region().longitudeSpan, 0.5);
  // Id 0 means that no marker was added.
  EXPECT_EQ(map->addMarker(MapMarker{nan, 0, "x", ""}), 0u);
  EXPECT_TRUE(map->markers().empty());
  map->setMapType(MapType::Satellite);
  EXPECT_EQ(mapTypeName(map->mapType()), "satellite");
}

TEST_F(NativeViews, SharingWritesOneLineToThePlatformLog) {
  ui.showShareSheet({"我使用了【青禾坊】App 分享了一則不錯的影片教學給你：",
                     "https://www.youtube.com/watch?v=abc"});
  ui.showSocialPopup("share", "好用的素食店家找尋app,分享給你：", {"https://play.example/app"});
  ui.showSocialPopup("share", "店名\n電話：\n", {});
  // The kind comes first, then the text, with " | " before each address. Line feeds turn into
  // spaces so that an entry stays on one line, which is why the last one ends in a space.
  const std::vector<std::string> expected{
      "share 我使用了【青禾坊】App 分享了一則不錯的影片教學給你： | "
      "https://www.youtube.com/watch?v=abc",
      "share 好用的素食店家找尋app,分享給你： | https://play.example/app",
      "share 店名 電話： ",
  };
  EXPECT_EQ(log.lines(), expected);
}

TEST_F(NativeViews, SharingHandsTheItemsToThePlatformsShareSheetAfterLoggingThem) {
  std::vector<std::vector<std::string>> shared;
  // The first option is left empty; the second is the function that receives the shared items.
  NativeUi sharing(stage, log, NativeUiOptions{{}, [&](const std::vector<std::string>& items) {
                                                 shared.push_back(items);
                                               }});
  sharing.showShareSheet({"店名", "https://example.org/s/1"});
  sharing.showSocialPopup("share", "好用的素食店家找尋app", {"https://play.example/app"});
  // A popup hands over its text followed by its addresses, without the "share" that opens the log
  // line.
  const std::vector<std::vector<std::string>> expected{
      {"店名", "https://example.org/s/1"}, {"好用的素食店家找尋app", "https://play.example/app"}};
  EXPECT_EQ(shared, expected);
  EXPECT_EQ(log.lines().size(), 2u);
}

// A screen with one text field that follows the screen.
class FieldScene : public Scene {
 public:
  // The scene manager makes the scene through a factory, so the field is handed to the test
  // through out, which must outlive create.
  FieldScene(NativeUi& ui, TextInput** out) : ui_(ui), out_(out) {}
  void create(const SceneParams&) override {
    linkScene(ui_, *this);
    TextInputOptions o;
    // The token ends the field with the scene, and the view is the one the field follows.
    o.place = NativePlacement{160, 20, 200, 30, token(), &view()};
    o.placeholder = "請輸入店家名稱";
    *out_ = ui_.addTextField(o);
    ui_.setFocus(*out_);  // focus at creation works
  }

 private:
  NativeUi& ui_;
  TextInput** out_;
};

TEST_F(NativeViews, LinkedObjectsHideWithTheirScreenAndGoWithIt) {
  SceneManager scenes{stage, tweens, dispatcher};
  TextInput* field = nullptr;
  scenes.add("search_input", [&] { return std::make_unique<FieldScene>(ui, &field); });
  scenes.add("index", [] { return std::make_unique<Scene>(); });
  scenes.add("loadProgress", [] { return std::make_unique<Scene>(); });

  scenes.gotoScene("search_input");
  ASSERT_NE(field, nullptr);
  EXPECT_TRUE(field->shown());
  EXPECT_EQ(ui.focus(), field);

  // A modal overlay hides the field of the screen beneath it without touching the field's own
  // visible flag, so the field can return when the overlay goes.
  scenes.showOverlay("loadProgress", OverlayOptions{Modality::Modal});
  advance(20);
  EXPECT_FALSE(field->shown());
  EXPECT_EQ(ui.focus(), nullptr);  // hiding ends editing
  EXPECT_TRUE(field->visible());   // its own flag is kept
  scenes.hideOverlay();
  advance(20);
  EXPECT_TRUE(field->shown());

  scenes.gotoScene("index", GotoOptions{Effect::Fade, 200});
  // The field goes as soon as the fade starts, not when it ends. Advancing 300 then outlasts the
  // 200 of the transition.
  EXPECT_FALSE(field->shown());
  advance(300);
  scenes.gotoScene("search_input", GotoOptions{Effect::Fade, 200});
  EXPECT_FALSE(field->shown());  // back once its screen has finished showing
  advance(300);
  EXPECT_TRUE(field->shown());

  // The screen is left first and then removed; removal ends its token, and the field drops out of
  // the list.
  scenes.gotoScene("index");
  scenes.removeScene("search_input");
  advance(20);
  EXPECT_TRUE(ui.fields().empty());
}

}  // namespace
}  // namespace engine
