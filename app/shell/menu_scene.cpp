/*
 * Builds the side menu as an overlay: a dimming backdrop and a drawer with a header and a
 * scrolling list of entries. create() lays everything out off screen, show() slides it in, and the
 * drawer leaves through a tap on the backdrop, an entry or the back key. Entries are numbered from
 * 1, matching myapp's menuList and selectPage, while the member arrays start at 0, hence the many
 * `- 1`. leaving_ lets only the first tap act. menuOpen is shared with the app's back key
 * handling, so hide() and destroy() must agree on who clears it.
 */
#include "app/shell/menu_scene.h"

#include <algorithm>
#include <array>
#include <string>

#include "app/shell/service_inputs.h"
#include "app/shell/touch_listeners.h"
#include "app/state/texts.h"
#include "engine/display/circle.h"
#include "engine/display/stage.h"

namespace qinghe::app {

namespace {
constexpr double kPanelAlpha = 0.95;
// The panel is wider than the part that shows. On a screen 330 wide the panel is 300 and the
// visible part 280.5, so the panel starts at -19.5.
constexpr double kPanelWidthRatio = 1 / 1.1;
constexpr double kVisibleWidthRatio = 0.85;
// Header height as a share of the panel's width, not of the screen's height: a panel 300 wide gets
// a header 153 high.
constexpr double kHeaderRatio = 0.51;
constexpr double kShadeRatio = 0.4;
constexpr double kAppIconRadius = 28;
constexpr double kAppIconInset = 12;
constexpr double kEntryIconSize = 20;
constexpr double kEntryIconLeft = 15;
constexpr double kNameLeft = 45;
constexpr double kNameSize = 13;
constexpr double kCountRight = 15;
constexpr double kMarkSize = 40;
constexpr double kMarkAlpha = 0.9;
constexpr double kMarkGap = 4;
// Titles of the six entries.
using Title = const std::string& (*)();
// Holds functions rather than strings, so each title is fetched when the drawer is built. The
// order must follow the entry numbers, since entryName() looks up entry - 1.
constexpr std::array<Title, MenuScene::kEntries> kEntryTitles{
    texts::activitiesTitle,   texts::storeInfoTitle, texts::myFavouritesTitle,
    texts::videoChannelTitle, texts::addStoreTitle,  texts::aboutTitle};
const engine::Color kGrey = engine::Color::hex(0x777777);

int countOf(const Myapp& myapp, std::size_t entry) {
  switch (entry) {
    case 1:
      return myapp.activityCount;
    case 2:
      return myapp.mealCount;
    case 3:
      return myapp.favoCount;
    case 4:
      return myapp.videoCount;
    default:
      return 0;
  }
}

// An entry with no icon in myapp gives an empty file name instead of reading past menuIcon. Entry
// 0 is not caught, so callers count from 1.
std::string iconFile(const Myapp& myapp, std::size_t entry, bool selected) {
  if (entry > myapp.menuIcon.size()) return {};
  const MenuIcon& icon = myapp.menuIcon(entry);
  return myapp.image + (selected ? icon.selected : icon.normal);
}

std::string entryName(std::size_t entry) {
  return kEntryTitles.at(entry - 1)();
}
}  // namespace

// Also null for the selected entry, whose row carries the mark in place of a tap area.
engine::Rect* MenuScene::rowTapArea(std::size_t entry) const {
  return entry >= 1 && entry <= kEntries ? rowTaps_[entry - 1] : nullptr;
}

// Entries above kCountedEntries have no label, so their slots are never filled.
engine::Text* MenuScene::countLabel(std::size_t entry) const {
  return entry >= 1 && entry <= kEntries ? counts_[entry - 1] : nullptr;
}

void MenuScene::create(const engine::SceneParams&) {
  const double w = stage().contentWidth();
  const double h = stage().contentHeight();
  const double panelWidth = w * kPanelWidthRatio;
  const double visibleWidth = w * kVisibleWidthRatio;

  backdrop_ = view().add<engine::Rect>(w, h, engine::Color{0, 0, 0, 0.5});
  backdrop_->setName("menu backdrop");
  backdrop_->setAnchor(0, 0);
  // The fill is already half transparent, so the fade to alpha 1 ends at a dimming of 0.5, not at
  // solid black.
  backdrop_->setAlpha(0);
  backdrop_->setHitTest(engine::HitTest::Always);
  backdrop_->setTouchListener([this](engine::TouchEvent& e) {
    if (e.phase == engine::TouchPhase::Ended) closeBySlide();
    return true;
  });

  // The drawer rests at x 0 with its right edge at visibleWidth; the part of the panel
  // left of 0 stays beyond the screen's edge.
  drawer_ = view().add<engine::Group>();
  drawer_->setName("menu drawer");
  // Moves the drawer left by the full panel width. With the panel at 300 and 280.5 visible, its
  // right edge then lies at -19.5, just beyond the screen's edge.
  hiddenX_ = -panelWidth;
  drawer_->setX(hiddenX_);

  auto* panel = drawer_->add<engine::Rect>(panelWidth, h, engine::Color{1, 1, 1, kPanelAlpha});
  panel->setName("menu panel");
  panel->setAnchor(0, 0);
  panel->setPosition(visibleWidth - panelWidth, 0);
  // Takes touches that land on the panel, so that they do not fall through to the backdrop and
  // close the menu.
  panel->setTouchListener([](engine::TouchEvent&) { return true; });

  buildHeader(panelWidth, visibleWidth);
  // The same product as the height in buildHeader(), so the list starts exactly at the header's
  // foot; change both together.
  buildList(panelWidth * kHeaderRatio, visibleWidth);
  // Comes after buildList(), because the answer writes into the labels created there.
  requestCounts();
}

void MenuScene::buildHeader(double width, double visibleWidth) {
  const double left = visibleWidth - width;
  const double height = width * kHeaderRatio;
  auto* picture = drawer_->add<engine::Image>("images/account_background.jpg", width, height);
  picture->setName("menu header");
  picture->setAnchor(0, 0);
  picture->setPosition(left, 0);

  // The shade covers the lowest 40% of the header: for a height of 153 it is 61.2 high and starts
  // at 91.8.
  const double shadeHeight = height * kShadeRatio;
  const auto& paint = myapp().menuShadowPaint;
  auto* shade = drawer_->add<engine::Rect>(width, shadeHeight,
                                           engine::Paint::gradient(paint.top, paint.bottom));
  shade->setName("menu shade");
  shade->setAnchor(0, 0);
  shade->setPosition(left, height - shadeHeight);

  auto* icon = drawer_->add<engine::Circle>(kAppIconRadius);
  icon->setName("menu app icon");
  icon->setFillImage("Icon-xxxhdpi.png");
  // A circle is placed by its centre, so inset plus radius, 12 + 28 = 40, leaves 12 units free to
  // its left and above it.
  icon->setPosition(kAppIconInset + kAppIconRadius, kAppIconInset + kAppIconRadius);
}

void MenuScene::buildList(double top, double visibleWidth) {
  engine::ScrollViewOptions options;
  options.left = 0;
  options.top = top;
  options.width = visibleWidth;
  options.height = stage().contentHeight() - top;
  options.scrollBar = engine::ScrollBar::Hidden;
  list_ = drawer_->add<engine::ScrollView>(tweens(), options);
  list_->setName("menu list");

  const Myapp& state = myapp();
  // A shorter menuList yields fewer rows, which also ensures that tapEntry() finds a target for
  // each row shown.
  const std::size_t entries = std::min(kEntries, state.menuList.size());
  for (std::size_t k = 1; k <= entries; ++k) {
    const bool selected = static_cast<int>(k) == state.selectPage;
    const double y = (static_cast<double>(k) - 1) * kRowHeight;
    auto* row = list_->content().add<engine::Group>();
    row->setName("menu row " + std::to_string(k));
    row->setY(y);

    auto* flash = row->add<engine::Rect>(visibleWidth, kRowHeight, engine::Color{0, 0, 0, 0.5});
    flash->setAnchor(0, 0);
    flash->setAlpha(0);
    rowFlashes_[k - 1] = flash;

    auto* icon =
        row->add<engine::Image>(iconFile(state, k, selected), kEntryIconSize, kEntryIconSize);
    icon->setAnchor(0, 0.5);
    icon->setPosition(kEntryIconLeft, kRowHeight / 2);

    engine::TextStyle style;
    style.size = kNameSize;
    style.color = kGrey;
    auto* name = row->add<engine::Text>(entryName(k), style);
    name->setAnchor(0, 0.5);
    name->setPosition(kNameLeft, kRowHeight / 2);

    if (k <= kCountedEntries) {
      // Starts from the count kept in myapp, so the row has a number while the request is still
      // under way.
      auto* count = row->add<engine::Text>(std::to_string(countOf(state, k)), style);
      count->setName("menu count " + std::to_string(k));
      count->setAnchor(1, 0.5);
      count->setPosition(visibleWidth - kCountRight, kRowHeight / 2);
      counts_[k - 1] = count;
    }

    // The selected row gets the mark instead of a full-width tap area, so there only the mark
    // itself answers a tap. Its x follows the measured width of the name, which differs from title
    // to title.
    if (selected) {
      mark_ = row->add<engine::Image>("images/menu_select.png", kMarkSize, kMarkSize);
      mark_->setName("menu mark");
      mark_->setAnchor(0, 0.5);
      mark_->setPosition(kNameLeft + name->width() + kMarkGap, kRowHeight / 2);
      mark_->setAlpha(kMarkAlpha);
      mark_->setTouchListener(tapOrDrag(mark_, *list_, [this, k] { tapEntry(k); }));
    } else {
      auto* tap = row->add<engine::Rect>(visibleWidth, kRowHeight, engine::Color{0, 0, 0, 0});
      tap->setName("menu row tap " + std::to_string(k));
      tap->setAnchor(0, 0);
      tap->setHitTest(engine::HitTest::Always);
      tap->setTouchListener(tapOrDrag(tap, *list_, [this, k] { tapEntry(k); }));
      rowTaps_[k - 1] = tap;
    }
  }
}

void MenuScene::requestCounts() {
  // Owned by the app: an answer after the drawer has gone still updates the counts.
  App& application = app();
  api().counts(application.token(),
               [&application, self = token(), this](services::Result<services::Counts> counts) {
                 if (!counts) return;
                 applyCounts(*counts, application.myapp());
                 // From here on members of the scene are used, so the check must stay between
                 // updating myapp and touching the labels.
                 if (!self.alive()) return;
                 const std::array<std::int64_t, kCountedEntries> values{
                     counts->activitysum, counts->mealsum, counts->famealsum, counts->videosum};
                 // Every answered count is shown, 0 included: a label starts from the
                 // count kept from the last answer, which a 0 would otherwise leave standing.
                 for (std::size_t k = 1; k <= kCountedEntries; ++k) {
                   // A label is missing when menuList was too short for its row.
                   if (counts_[k - 1]) counts_[k - 1]->setText(std::to_string(values[k - 1]));
                 }
               });
}

void MenuScene::show(engine::Phase phase, const engine::SceneParams&) {
  if (phase != engine::Phase::Will) return;
  app().overlayWatch().tell(parent(), PanelMoment::Began);
  engine::TweenOptions slide;
  slide.duration = kSlideInMs;
  slide.easing = engine::Easing::OutQuad;
  slide.label = "menu slide in";
  slide.onComplete = [this] { myapp().menuOpen = true; };
  // The ids are kept so that closeBySlide() can stop an opening that is still running.
  openTweens_.push_back(tween(drawer_, {{engine::Prop::X, restX()}}, slide));
  engine::TweenOptions fade;
  fade.duration = kSlideInMs;
  fade.label = "menu backdrop in";
  openTweens_.push_back(tween(backdrop_, {{engine::Prop::Alpha, 1}}, fade));
}

void MenuScene::hide(engine::Phase phase) {
  if (phase != engine::Phase::Will) return;
  // Has to be read now: the app raises this flag only while its hideOverlay() call runs, and by
  // destroy() it may be down again.
  closedByBackKey_ = app().backKeyClosingOverlay();
  app().overlayWatch().tell(parent(), PanelMoment::Ended);
  // Without the cancel, a fade-in still running would raise the alpha again after it is set to 0.
  // The backdrop thus vanishes at once, while the drawer leaves with the effect of the hide.
  tweens().cancelAll(backdrop_);
  backdrop_->setAlpha(0);
}

// Closed by the back key, the flag stays set until the key's 250 ms reset, so a second
// press in that window does nothing.
void MenuScene::destroy() {
  if (!closedByBackKey_) myapp().menuOpen = false;
}

void MenuScene::tapEntry(std::size_t entry) {
  // Shared with closeBySlide(): whichever tap comes first wins, and a second one during the flash
  // or the slide is ignored.
  if (leaving_) return;
  leaving_ = true;
  engine::Rect* flash = rowFlashes_[entry - 1];
  flash->setAlpha(1);
  after(
      kFlashMs,
      [this, flash, entry] {
        flash->setAlpha(0);
        engine::SceneManager& scenes = manager();
        // Both names are copies, so they stay valid while scenes are removed and opened below.
        const std::string target = myapp().menuList(entry);
        const std::string current = scenes.currentSceneName();
        // The entry of the screen already open only closes the drawer; that screen is neither
        // removed nor built again.
        if (target == current) {
          scenes.hideOverlay(*this);
          return;
        }
        // The drawer goes with the change of screen; nothing of it is used after this.
        if (!current.empty()) scenes.removeScene(current);
        myapp().selectPage = static_cast<int>(entry);
        scenes.gotoScene(target, engine::GotoOptions{});
      },
      "menu entry");
}

void MenuScene::closeBySlide() {
  if (leaving_) return;
  leaving_ = true;
  after(
      kCloseDelayMs,
      [this] {
        // A tap during the opening would otherwise leave two tweens driving the drawer's x and the
        // backdrop's alpha in opposite directions. The slide out starts from wherever the drawer
        // stands.
        for (engine::TweenId id : openTweens_)
          tweens().cancel(id);
        openTweens_.clear();
        engine::TweenOptions slide;
        slide.duration = kSlideOutMs;
        slide.easing = engine::Easing::OutQuad;
        slide.label = "menu slide out";
        // The overlay is hidden only once the drawer is off screen; hiding it sooner would cut the
        // slide short.
        slide.onComplete = [this] { manager().hideOverlay(*this); };
        tween(drawer_, {{engine::Prop::X, hiddenX_}}, slide);
        engine::TweenOptions fade;
        fade.duration = kSlideOutMs;
        fade.label = "menu backdrop out";
        tween(backdrop_, {{engine::Prop::Alpha, 0}}, fade);
      },
      "menu close");
}

}  // namespace qinghe::app
