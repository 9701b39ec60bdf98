/*
 * Draws videos as list rows and provides the thumbnail and duration badge that the detail page
 * uses too. VideoRow::build makes a row for each record not yet drawn, and each row asks
 * showThumbnail for its picture. A cached file goes straight to placePicture; otherwise a
 * placeholder stands until the download ends there as well. placePicture then calls onPicture,
 * through which the caller adds its badge to the layer that fades in.
 */
#include "screens/videos/video_row.h"

#include <utility>

#include "app/shell/openers.h"
#include "app/shell/touch_listeners.h"
#include "app/state/change_date.h"
#include "app/state/text_code.h"
#include "engine/display/stage.h"

namespace qinghe::screens {

namespace {

constexpr double kRowFontSize = 12;
constexpr double kBadgeHeight = 15;
constexpr double kBadgeInset = 2;
const engine::Color kBlack{0, 0, 0, 1};
const engine::Color kGrey{0, 0, 0, 0.5};
const engine::Color kLightOutline{1, 1, 1, 0.6};

// Shows file in slot over the placeholder (when there is one), in a layer that fades in.
void placePicture(app::AppScene& scene, engine::Group& slot, const services::ImageFile& file,
                  double width, double height, engine::Image* placeholder,
                  const ThumbnailCallbacks& callbacks) {
  auto* layer = slot.add<engine::Group>();
  layer->setName("thumbnail");
  auto* picture = layer->add<engine::Image>(file.fileName, width, height, file.directory);
  picture->setAnchor(0, 0);
  picture->setName("picture");
  // Called before the fade is set up, so whatever the caller adds to the layer is part of it from
  // the start.
  if (callbacks.onPicture) callbacks.onPicture(*layer, *picture);
  layer->setAlpha(0);
  engine::TweenOptions fade;
  fade.duration = kThumbnailFadeMs;
  fade.label = "thumbnail fade-in";
  if (placeholder != nullptr) {
    // The placeholder stays beneath until the picture covers it.
    fade.onComplete = [placeholder, alive = placeholder->token()] {
      if (alive.alive()) placeholder->removeSelf();
    };
  }
  scene.tween(layer, {{engine::Prop::Alpha, 1}}, std::move(fade));
}

void buildRow(app::AppScene& scene, engine::Group& rows, engine::ScrollView& scroll,
              const VideoRowGeometry& geometry, const services::Video& video,
              std::size_t position) {
  auto* row = rows.add<engine::Group>();
  row->setName(VideoRow::kRowName);
  row->setPosition(0, geometry.rowTop(position));

  // An invisible touch area over the full row, added first so that the texts and the picture lie
  // above it.
  auto* area = row->add<engine::Rect>(geometry.width, geometry.rowHeight, kBlack);
  area->setAnchor(0, 0);
  area->setAlpha(0);
  area->setHitTest(engine::HitTest::Always);
  area->setName("row area");
  // The handler keeps its own copy of the record, so it does not depend on the list given to
  // build.
  area->setTouchListener(app::tapOrDrag(
      area, scroll, [&app = scene.app(), video] { app::openVideoDetail(app, video); }));

  auto* title = row->add<engine::Text>(
      app::textCode::subString(video.title, static_cast<int>(VideoRowGeometry::kTitleLimit)),
      engine::TextStyle{.font = engine::kFontRegular,
                        .size = kRowFontSize,
                        .color = kBlack,
                        .wrapWidth = geometry.textWidth()});
  title->setAnchor(0, 0);
  title->setPosition(geometry.textLeft(), 2);
  title->setName("title");
  auto* teacher = row->add<engine::Text>(
      video.teacher,
      engine::TextStyle{.font = engine::kFontRegular, .size = kRowFontSize, .color = kGrey});
  teacher->setAnchor(0, 0);
  // Uses the title's measured height, so a title that wraps onto a second line pushes the
  // presenter down.
  teacher->setPosition(geometry.textLeft(), 2 + title->height() + 5);
  teacher->setName("teacher");

  auto* slot = row->add<engine::Group>();
  slot->setName("thumbnail slot");
  slot->setPosition(VideoRowGeometry::kThumbnailLeft, 0);
  // A row height of 80 gives a 120 x 80 picture, with the badge's corner at (118, 78).
  const double w = geometry.thumbnailWidth();
  const double h = geometry.rowHeight;
  showThumbnail(scene, *slot, video.videoId, w, h,
                {.onPicture =
                     [w, h, duration = app::changeDate::covertYTBTime(video.duration)](
                         engine::Group& layer, engine::Image&) {
                       addDurationBadge(layer, duration, kRowFontSize, kBadgeHeight, kLightOutline,
                                        w - kBadgeInset, h - kBadgeInset);
                     },
                 .onFailed = {}});
}

}  // namespace

void showThumbnail(app::AppScene& scene, engine::Group& slot, const std::string& videoId,
                   double width, double height, ThumbnailCallbacks callbacks) {
  services::BackendApi& api = scene.api();
  // On this path onPicture has already run when the function returns, and there is no placeholder
  // to remove.
  if (auto cached = api.cachedImage("v" + videoId)) {
    placePicture(scene, slot, *cached, width, height, nullptr, callbacks);
    return;
  }
  auto* placeholder = slot.add<engine::Image>(kNoVideoImage, width, height);
  placeholder->setAnchor(0, 0);
  placeholder->setName("placeholder");
  // The handler holds slot by reference and the placeholder as a bare pointer; passing slot's
  // token is what keeps it from running after slot has gone.
  api.videoThumbnail(videoId, slot.token(),
                     [&scene, &slot, placeholder, width, height,
                      callbacks = std::move(callbacks)](services::Result<services::ImageFile> r) {
                       if (!r) {
                         if (callbacks.onFailed) callbacks.onFailed(r.error());
                         return;
                       }
                       placePicture(scene, slot, *r, width, height, placeholder, callbacks);
                     });
}

engine::Rect* addDurationBadge(engine::Group& parent, const std::string& text, double fontSize,
                               double boxHeight, engine::Color outline, double right,
                               double bottom) {
  // Without a duration there is no badge, so callers must expect null.
  if (text.empty()) return nullptr;
  auto* box = parent.add<engine::Rect>(0, boxHeight, kBlack);
  auto* label =
      parent.add<engine::Text>(text, engine::TextStyle{.font = engine::kFontRegular,
                                                       .size = fontSize,
                                                       .color = engine::Color{1, 1, 1, 1}});
  // The label is measured before the box gets its size: text 30 wide gives a box of 35, and the
  // label is centred 17.5 left of right.
  const double w = label->textWidth() + 5;
  box->setSize(w, boxHeight);
  box->setAnchor(1, 1);
  box->setPosition(right, bottom);
  box->setStroke(outline, 1);
  box->setName("duration badge");
  label->setPosition(right - w / 2, bottom - boxHeight / 2);
  label->setName("duration");
  return box;
}

engine::Group* VideoRow::build(app::AppScene& scene, std::size_t drawn,
                               const services::VideoList& list, engine::ScrollView& scroll) {
  // Nothing new to draw, so no empty group is left in the content.
  if (drawn >= list.result.size()) return nullptr;
  const VideoRowGeometry geometry{scene.stage().contentWidth(),
                                  static_cast<double>(scene.myapp().videoItemHeight)};
  auto* rows = scroll.content().add<engine::Group>();
  // Positions count from 1 over the whole list. With 20 rows drawn and a row height of 80, the
  // next one is position 21, and its top is 10 + 20 * 92 = 1850.
  for (std::size_t i = drawn; i < list.result.size(); ++i)
    buildRow(scene, *rows, scroll, geometry, list.result[i], i + 1);
  return rows;
}

}  // namespace qinghe::screens
