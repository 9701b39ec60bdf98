/*
 * Draws the band at the top of the store page as a simulator panel, a video thumbnail or a native
 * map. The page constructs it early for its measurements and calls build() once the record is
 * there, which picks the kind and makes the widgets. Display objects live in band_, while the map
 * is a native view held apart, so setVisible() and remove() treat both. Downloads and the marker
 * timer finish later, and their callbacks check that what they draw on still exists.
 */
#include "screens/store/store_detail_header.h"

#include <cmath>
#include <utility>
#include <vector>

#include "app/shell/openers.h"
#include "app/state/split.h"
#include "engine/core/number_text.h"
#include "engine/display/stage.h"
#include "engine/native/native_ui.h"
#include "engine/scene/scene.h"
#include "engine/widgets/button.h"
#include "screens/stores/map_link.h"
#include "screens/youtube_links.h"

namespace qinghe::screens {

namespace {

constexpr double kPlaySize = 48;
const engine::Color kPanelGrey{0.5, 0.5, 0.5, 0.4};
// Seen where the map lies while the map is hidden.
const engine::Color kMapGround = engine::Color::hex(0xEEEEEE);

// Trims spaces at both ends, then parses, so " 25.03 " gives 25.03. Infinities and NaN are turned
// away too, as they would make no usable coordinate.
std::optional<double> number(std::string_view text) {
  while (!text.empty() && text.front() == ' ')
    text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ')
    text.remove_suffix(1);
  const auto value = engine::parseDouble(text);
  if (!value || !std::isfinite(*value)) return std::nullopt;
  return value;
}

// Anchored at the top left, so at the band's origin it covers the band exactly. baseDir is given
// for downloaded files and left empty for the app's own images.
engine::Image* addFullImage(engine::Group& band, const std::string& file, double width,
                            double height, const std::string& baseDir = {}) {
  auto* image = band.add<engine::Image>(file, width, height, baseDir);
  image->setAnchor(0, 0);
  return image;
}

}  // namespace

// The order matters: the simulator wins even over a record with a video, and buildVideo() takes
// the first entry of `mname`, which the test here guarantees to exist.
HeaderKind headerKindFor(bool simulator, const services::StoreDetail& record) {
  if (simulator) return HeaderKind::SimulatorPanel;
  if (!record.mname.empty()) return HeaderKind::Video;
  return HeaderKind::Map;
}

// "25.03+121.5" gives latitude 25.03 and longitude 121.5. Fewer than two parts give nothing, and
// parts after the second are ignored.
std::optional<StorePosition> positionOf(std::string_view q) {
  const std::vector<std::string> parts = app::split(q, '+');
  if (parts.size() < 2) return std::nullopt;
  const auto latitude = number(parts[0]);
  const auto longitude = number(parts[1]);
  if (!latitude || !longitude) return std::nullopt;
  return StorePosition{*latitude, *longitude};
}

StoreDetailHeader::StoreDetailHeader(app::App& app, engine::Scene& scene, engine::Group& layer,
                                     double top)
    : app_(app),
      scene_(scene),
      layer_(layer),
      top_(top),
      width_(layer.stage().contentWidth()),
      height_(width_ * 9 / 16) {}

void StoreDetailHeader::build(const services::StoreDetail& record) {
  // kind_ doubles as the "already built" mark. remove() does not reset it, so a header that has
  // been removed cannot be built again.
  if (kind_ != HeaderKind::None) return;
  band_ = layer_.add<engine::Group>();
  band_->setName("header");
  band_->setPosition(0, top_);
  kind_ = headerKindFor(app_.host().device().isSimulator(), record);
  switch (kind_) {
    case HeaderKind::SimulatorPanel:
      panel_ = band_->add<engine::Rect>(width_, height_, kPanelGrey);
      panel_->setAnchor(0, 0);
      panel_->setName("simulator panel");
      break;
    case HeaderKind::Video:
      buildVideo(record.mname.front());
      break;
    case HeaderKind::Map:
      buildMap(record);
      break;
    case HeaderKind::None:
      break;
  }
  // Applies a visibility that was set before the band existed, for example when the page was
  // hidden while the record was loading.
  setVisible(visible_);
}

void StoreDetailHeader::buildVideo(const std::string& videoId) {
  // Kept for play(), which runs on a later tap.
  videoId_ = videoId;
  const std::string fileName = "v" + videoId;
  // A cached thumbnail appears at once, with neither placeholder nor fade.
  if (auto cached = app_.api().cachedImage(fileName)) {
    showThumbnail(*cached, false);
    return;
  }
  placeholder_ = addFullImage(*band_, "images/noVideo.png", width_, height_);
  placeholder_->setName("placeholder");
  app_.api().videoThumbnail(videoId, scene_.token(),
                            [this](services::Result<services::ImageFile> file) {
                              // remove() sets band_ to null, so a download that ends after it has
                              // nothing to draw into.
                              if (scene_.destroyed() || band_ == nullptr) return;
                              // The placeholder stays up after a failed download, and without a
                              // thumbnail there is nothing to tap for playing.
                              if (!file) {
                                app_.showNetworkAlert();
                                return;
                              }
                              showThumbnail(*file, true);
                            });
}

void StoreDetailHeader::showThumbnail(const services::ImageFile& file, bool fadeIn) {
  // Added after the placeholder and therefore drawn over it; the play icon comes on top and has no
  // listener of its own, the thumbnail's starting the video.
  thumbnail_ = addFullImage(*band_, file.fileName, width_, height_, file.directory);
  thumbnail_->setName("thumbnail");
  thumbnail_->setHitTest(engine::HitTest::Always);
  thumbnail_->setTouchListener(engine::pressListener(*thumbnail_, {.onPress = [this] { play(); }}));
  playIcon_ = band_->add<engine::Image>("images/play_w.png", kPlaySize, kPlaySize);
  playIcon_->setPosition(width_ / 2, height_ / 2);
  playIcon_->setName("play");
  if (!fadeIn) return;
  thumbnail_->setAlpha(0);
  playIcon_->setAlpha(0);
  engine::TweenOptions fade;
  fade.duration = kThumbnailFadeMs;
  fade.label = "thumbnail fade-in";
  // The placeholder goes only when the thumbnail is fully opaque; removed earlier, it would leave
  // the band see-through during the fade. The null test covers a remove() in the meantime.
  fade.onComplete = [this] {
    if (placeholder_ != nullptr) placeholder_->removeSelf();
    placeholder_ = nullptr;
  };
  scene_.tween(thumbnail_, {{engine::Prop::Alpha, 1}}, fade);
  // The same options serve the icon's fade, so the callback is cleared to leave the placeholder's
  // removal to the thumbnail's tween alone.
  fade.onComplete = nullptr;
  scene_.tween(playIcon_, {{engine::Prop::Alpha, 1}}, fade);
}

// iOS plays the video inside the app; other platforms open its YouTube page by URL.
void StoreDetailHeader::play() {
  if (app_.host().device().platform == engine::Platform::IOS) {
    app::openVideoPlayer(app_, videoId_);
  } else {
    app_.host().urls().openURL(youtubeWatchPage(videoId_));
  }
}

void StoreDetailHeader::buildMap(const services::StoreDetail& record) {
  // Beneath the band, so it stays while the map is hidden.
  ground_ = layer_.add<engine::Rect>(width_, height_, kMapGround);
  ground_->setAnchor(0, 0);
  ground_->setPosition(0, top_);
  ground_->toBack();
  engine::NativePlacement place;
  // The native view is placed by its centre: with top 60, width 320 and height 180 that is (160,
  // 150).
  place.x = width_ / 2;
  place.y = top_ + height_ / 2;
  place.width = width_;
  place.height = height_;
  place.owner = scene_.token();
  place.screen = &scene_.view();
  map_ = app_.native().addMapView(place);
  map_->setMapType(engine::MapType::Standard);
  const std::optional<StorePosition> at = positionOf(record.q);
  if (at) map_->setRegion({at->latitude, at->longitude, kSpan, kSpan});
  // The address is copied, since the tap comes long after the `record` reference has ended. This
  // listener is set even without a position, so the map can still open the address.
  map_->setTapListener([this, address = record.address](const engine::MapTapEvent&) {
    engine::Host& host = app_.host();
    openMap(host.urls(), host.device().platform, address, settings::kAppleMapsUrl);
  });
  // Without coordinates the map keeps its default region and gets no marker.
  if (!at) return;
  scene_.after(
      kMarkerDelayMs,
      [this, at = *at, name = record.name] {
        // The timer may fire after remove() has cleared map_.
        if (map_ == nullptr) return;
        map_->addMarker({at.latitude, at.longitude, name, "images/location_r.png"});
      },
      "store marker");
}

// The flag is stored first, so a call before build() is not lost. ground_ is left out on purpose:
// it fills the map's place while the map is hidden.
void StoreDetailHeader::setVisible(bool visible) {
  visible_ = visible;
  if (band_ != nullptr) band_->setVisible(visible);
  if (map_ != nullptr) map_->setVisible(visible);
}

// Each pointer is cleared once its object is removed, so a second call does nothing. The panel,
// placeholder, thumbnail and play icon are children of band_ and go with it; only their pointers
// need clearing.
void StoreDetailHeader::remove() {
  if (map_ != nullptr) map_->removeSelf();
  map_ = nullptr;
  if (band_ != nullptr) band_->removeSelf();
  band_ = nullptr;
  if (ground_ != nullptr) ground_->removeSelf();
  ground_ = nullptr;
  panel_ = nullptr;
  placeholder_ = nullptr;
  thumbnail_ = nullptr;
  playIcon_ = nullptr;
}

}  // namespace qinghe::screens
