/*
 * Builds the whole menu from the constant kVideoCategories: one row per entry, stacked in a scroll
 * view under the title bar, each opening the video list for its name. No data is requested, so the
 * screen is complete when create() returns. When a panel over it ends, overlayEnded() releases the
 * touch focus held inside this view.
 */
#include "screens/videos/video_menu.h"

#include <string>

#include "app/shell/openers.h"
#include "app/shell/touch_listeners.h"
#include "app/state/texts.h"
#include "engine/display/image.h"
#include "engine/display/rect.h"
#include "engine/display/stage.h"
#include "engine/display/text.h"
#include "screens/title_bar.h"

namespace qinghe::screens {

namespace {

constexpr double kIconLeft = 15;
// 15 + 20 + 12 = 47, which leaves a gap of 12 between icon and name.
constexpr double kNameLeft = kIconLeft + VideoMenuScene::kIconSize + 12;
const engine::Color kName{0, 0, 0, 0.7};
const engine::Color kDivider{0, 0, 0, 0.12};

}  // namespace

void VideoMenuScene::create(const engine::SceneParams&) {
  addToBack();
  watchPanels([this](app::PanelMoment moment) {
    if (moment == app::PanelMoment::Ended) overlayEnded();
  });
  const double width = stage().contentWidth();
  const double barHeight = titleBarHeight(stage());

  engine::ScrollViewOptions options;
  options.left = 0;
  options.top = barHeight;
  options.width = width;
  options.height = stage().contentHeight() - barHeight;
  options.scrollBar = engine::ScrollBar::Hidden;
  list_ = view().add<engine::ScrollView>(tweens(), options);
  list_->setName("video categories");

  double y = 0;
  for (const VideoCategory& category : kVideoCategories) {
    auto* row = list_->content().add<engine::Group>();
    row->setName("video category");
    row->setPosition(0, y);
    // Spans the full row, so a touch beside the icon or the name counts too. Alpha 0 keeps it
    // unseen, and HitTest::Always lets it take touches all the same.
    auto* area = row->add<engine::Rect>(width, kRowHeight, engine::Color{0, 0, 0, 1});
    area->setAnchor(0, 0);
    area->setAlpha(0);
    area->setHitTest(engine::HitTest::Always);
    // The listener outlives this pass of the loop, so it holds the name as a string of its own.
    area->setTouchListener(app::tapOrDrag(area, *list_, [this, name = std::string(category.name)] {
      app::openVideoList(app(), name);
    }));
    auto* icon =
        row->add<engine::Image>(myapp().image + std::string(category.icon), kIconSize, kIconSize);
    icon->setAnchor(0, 0.5);
    icon->setPosition(kIconLeft, kRowHeight / 2);
    auto* name = row->add<engine::Text>(
        std::string(category.name),
        engine::TextStyle{.font = engine::kFontRegular, .size = 20, .color = kName});
    name->setAnchor(0, 0.5);
    name->setPosition(kNameLeft, kRowHeight / 2);
    auto* divider = row->add<engine::Rect>(width, 1, kDivider);
    // Anchored at its lower edge, the divider covers 49 to 50 of its own row and does not reach
    // into the next.
    divider->setAnchor(0, 1);
    divider->setPosition(0, kRowHeight);
    y += kRowHeight;
  }

  const TitleBar bar =
      buildTitleBar(app(), view(), app::texts::videoChannelTitle(), TitleButton::Menu);
  search_ = addTitleBarButton(view(), bar, 0, "images/search_w.png", "video search",
                              [this] { app::openVideoSearch(app()); });
}

void VideoMenuScene::show(engine::Phase phase, const engine::SceneParams&) {
  if (phase == engine::Phase::Will) app().closeAd();
}

void VideoMenuScene::overlayEnded() {
  // The panel's moment may arrive when the scene is already destroyed, and its view must not be
  // used then.
  if (destroyed()) return;
  app::releaseFocusIn(touch(), view());
}

}  // namespace qinghe::screens
