/*
 * Builds the two small overlays, the progress spinner and the timed tip. The tip takes its text
 * and time from the opening held by the app, lays out its box and label in create, and starts its
 * timer when the show has finished. The timer leads to fadeOut, whose text fade finally hides the
 * overlay.
 */
#include "app/shell/overlays.h"

#include "engine/display/group.h"
#include "engine/display/rect.h"
#include "engine/display/stage.h"
#include "engine/display/text.h"

namespace qinghe::app {

namespace {
constexpr engine::TimeMs kTipFadeMs = 500;
constexpr engine::TimeMs kDefaultTipMs = 1000;
constexpr engine::TimeMs kLongestTipMs = 24LL * 3600 * 1000;
}  // namespace

void LoadProgressScene::create(const engine::SceneParams&) {
  spinner_ = view().add<engine::Spinner>();
  spinner_->setPosition(stage().contentWidth() / 2, stage().contentHeight() / 2 + 20);
  spinner_->start();
}

void AlertTipScene::create(const engine::SceneParams& params) {
  TipParams tip = app().openings().take<TipOpening>(params).params;
  const std::string& text = tip.text;
  // Zero and exactly one day are accepted; -1 or anything longer than a day becomes 1000 ms.
  const engine::TimeMs time =
      tip.timeMs >= 0 && tip.timeMs <= kLongestTipMs ? tip.timeMs : kDefaultTipMs;
  engine::TextStyle style;
  style.size = 12;
  style.color = engine::Color{1, 1, 1, 1};
  // Entry 2 is read only when the one-based font list has it; otherwise the style keeps its
  // default font.
  if (myapp().font.size() >= 2) style.font = myapp().font(2);
  const double centreX = stage().contentWidth() / 2;
  const double boxHeight = 30;
  const double centreY = stage().contentHeight() - 20 - boxHeight / 2;
  // Added before the label so that it lies behind the text, with width 0 until the label can be
  // measured.
  box_ = view().add<engine::Rect>(0, boxHeight, engine::Color{0, 0, 0, 0.9});
  box_->setName("tipBox");
  label_ = view().add<engine::Text>(text, style);
  label_->setName("tipText");
  // Leaves 10 units on each side of the text: a label 80 wide gets a box 100 wide.
  box_->setWidth(label_->textWidth() + 20);
  box_->setPosition(centreX, centreY);
  label_->setPosition(centreX, centreY);
  time_ = time;
}

void AlertTipScene::show(engine::Phase phase, const engine::SceneParams&) {
  // Fully visible for `time` ms once the fade-in has ended.
  if (phase != engine::Phase::Did || timerStarted_) return;
  // Keeps a repeated Did phase from starting a second timer.
  timerStarted_ = true;
  after(
      time_, [this] { fadeOut(); }, "tip visible");
}

void AlertTipScene::fadeOut() {
  engine::DisplayObject* box = box_;
  engine::DisplayObject* label = label_;
  engine::TweenOptions boxFade;
  boxFade.duration = kTipFadeMs;
  boxFade.label = "tip box fade";
  boxFade.onComplete = [box] { box->removeSelf(); };
  tween(box, {{engine::Prop::Alpha, 0}}, boxFade);
  engine::TweenOptions textFade;
  textFade.duration = kTipFadeMs;
  textFade.label = "tip text fade";
  // Both fades last equally long, but only this one hides the overlay, so it is asked to hide
  // once.
  textFade.onComplete = [this, label] {
    manager().hideOverlay(*this);
    label->removeSelf();
  };
  tween(label, {{engine::Prop::Alpha, 0}}, textFade);
}

}  // namespace qinghe::app
