/*
 * Scrolls content vertically by moving one group, whose y rests between minY() and 0. A touch
 * arrives through onTouch, or through takeFocus when a pressed child gives it up, and then runs
 * through beginDrag, dragTo and release. Release either springs the content back from beyond an
 * end or starts momentum on a frame listener. Drag and momentum both move the content through
 * place, which also updates the bar and reports to the listener; setScrollY and the spring back
 * bypass it and emit nothing.
 */
#include "engine/widgets/scroll_view.h"

#include <algorithm>
#include <cmath>

#include "engine/display/rect.h"
#include "engine/display/stage.h"

namespace engine {

namespace {
constexpr double kEdgeEps = 1e-6;
constexpr TimeMs kVelocityWindowMs = 100;
constexpr double kMinSpeed = 0.02;  // units per ms
constexpr double kPullResistance = 0.5;
constexpr double kMinBarHeight = 20;
}  // namespace

ScrollView::ScrollView(Stage& stage, Tweens& tweens, ScrollViewOptions options)
    : Container(stage, options.width, options.height),
      tweens_(tweens),
      options_(std::move(options)) {
  setAnchor(0, 0);
  setPosition(options_.left, options_.top);
  // Transparent when no colour is given, but still hit so that empty space drags.
  background_ =
      add<Rect>(options_.width, options_.height, options_.background.value_or(Color{0, 0, 0, 0}));
  background_->setAnchor(0, 0);
  content_ = add<Group>();
  content_->setName("scroll content");
  if (options_.scrollBar == ScrollBar::Shown) {
    bar_ = add<Rect>(3, options_.height, Color{0, 0, 0, 0.4});
    bar_->setAnchor(1, 0);
    bar_->setX(options_.width - 2);
    bar_->setCornerRadius(1.5);
    bar_->setVisible(false);
  }
  setTouchListener([this](TouchEvent& e) { return onTouch(e); });
}

void ScrollView::insert(DisplayObject* obj) {
  content_->insert(obj);
  updateBar();
}

// Measured from y 0 down to the lowest edge, so anything above 0 adds no height. The bottom
// padding counts even when there is no content.
double ScrollView::contentHeight() const {
  const Bounds b = content_->localBounds();
  return (b.empty() ? 0.0 : std::max(0.0, b.yMax)) + options_.bottomPadding;
}

// The content's y when scrolled to the end: a height of 400 with 1000 of content gives -600.
// Content that fits gives 0, leaving no range to scroll.
double ScrollView::minY() const {
  return std::min(0.0, options_.height - contentHeight());
}

double ScrollView::scrollY() const {
  return -content_->y();
}

double ScrollView::maxScrollY() const {
  return -minY();
}

void ScrollView::setScrollY(double y, TimeMs timeMs) {
  stopMotion();
  const double target = -std::clamp(y, 0.0, maxScrollY());
  if (timeMs > 0) {
    TweenOptions o;
    o.duration = timeMs;
    o.easing = Easing::OutQuad;
    o.onComplete = [this] { updateBar(); };
    o.label = "scroll to";
    scrollTween_ = tweens_.to(content_, {{Prop::Y, target}}, o);
    return;
  }
  content_->setY(target);
  updateBar();
}

bool ScrollView::onTouch(TouchEvent& e) {
  switch (e.phase) {
    case TouchPhase::Began:
      e.focus->setFocus(e.id, this);
      beginDrag(e.id, e.y, e.time);
      emit({ScrollPhase::Began, false, ScrollDirection::None});
      return true;
    case TouchPhase::Moved:
      // A second touch that begins here replaces touchId_, so later moves and the release of the
      // earlier finger are ignored.
      if (dragging_ && e.id == touchId_) dragTo(e.y, e.time);
      return true;
    case TouchPhase::Ended:
    case TouchPhase::Cancelled:
      if (dragging_ && e.id == touchId_) {
        release(e.time);
        emit({ScrollPhase::Ended, false, ScrollDirection::None});
      }
      return true;
  }
  return true;
}

// The drag starts from the finger's present position, so the distance it travelled before the
// hand-over does not make the content jump.
void ScrollView::takeFocus(const TouchEvent& e) {
  e.focus->handOver(e.id, this);
  beginDrag(e.id, e.y, e.time);
  emit({ScrollPhase::Began, false, ScrollDirection::None});
}

void ScrollView::beginDrag(TouchId id, double y, TimeMs t) {
  // Must come before the content's y is read, or a running tween or momentum would go on moving it
  // against the finger.
  stopMotion();
  dragging_ = true;
  touchId_ = id;
  dragStartFinger_ = y;
  dragStartContent_ = content_->y();
  samples_.assign(1, Sample{t, y});
  atLimit_ = 0;
}

// Positions are computed from the start of the drag, not from the last move, so the resistance
// never compounds. With bounce on, a finger 40 past the top puts the content at 20; with it off,
// at 0.
void ScrollView::dragTo(double y, TimeMs t) {
  const double lastY = samples_.empty() ? y : samples_.back().y;
  samples_.push_back(Sample{t, y});
  std::erase_if(samples_, [&](const Sample& s) { return s.t < t - kVelocityWindowMs; });
  const double lo = minY();
  double next = dragStartContent_ + (y - dragStartFinger_);
  const bool pull = options_.bounce == Bounce::On;
  if (next > 0) next = pull ? next * kPullResistance : 0;
  if (next < lo) next = pull ? lo + (next - lo) * kPullResistance : lo;
  const ScrollDirection dir = y < lastY   ? ScrollDirection::Up
                              : y > lastY ? ScrollDirection::Down
                                          : ScrollDirection::None;
  place(next, ScrollPhase::Moved, dir);
}

void ScrollView::release(TimeMs t) {
  dragging_ = false;
  const double lo = minY();
  const double y = content_->y();
  // Checked before momentum: content let go beyond an end only springs back, however fast the
  // finger was.
  if (y > kEdgeEps || y < lo - kEdgeEps) {
    TweenOptions o;
    o.duration = kSpringBackMs;
    o.easing = Easing::OutQuad;
    o.onComplete = [this] { updateBar(); };
    o.label = "scroll spring back";
    scrollTween_ = tweens_.to(content_, {{Prop::Y, y > 0 ? 0.0 : lo}}, o);
    return;
  }
  if (options_.momentum == Momentum::Off || samples_.size() < 2) return;
  // Pruned again at the release time, so a finger that rested longer than the window before
  // lifting leaves too few samples and starts no momentum.
  std::erase_if(samples_, [&](const Sample& s) { return s.t < t - kVelocityWindowMs; });
  if (samples_.size() < 2) return;
  const Sample& a = samples_.front();
  const Sample& b = samples_.back();
  if (b.t <= a.t) return;
  // 30 units over 60 ms gives 0.5 units per ms; the check above rules out a zero division.
  velocity_ = (b.y - a.y) / static_cast<double>(b.t - a.t);
  if (std::abs(velocity_) < kMinSpeed) return;
  startFrames();
}

void ScrollView::startFrames() {
  lastFrame_ = stage().loop().now();
  frameListener_ =
      stage().loop().addFrameListener([this](TimeMs t) { onFrame(t); }, token(), "scroll momentum");
}

// Moves by the speed before decay, then decays it by the elapsed time: 0.5 units per ms over a 16
// ms frame moves 8 units. Reaching an end clamps and stops there, without a bounce.
void ScrollView::onFrame(TimeMs t) {
  const TimeMs dt = t - lastFrame_;
  if (dt <= 0) return;
  lastFrame_ = t;
  const double lo = minY();
  double next = content_->y() + velocity_ * static_cast<double>(dt);
  const ScrollDirection dir = velocity_ < 0 ? ScrollDirection::Up : ScrollDirection::Down;
  velocity_ *= std::exp(-static_cast<double>(dt) / kMomentumDecayMs);
  bool stop = std::abs(velocity_) < kMinSpeed;
  if (next >= 0 || next <= lo) {
    next = std::clamp(next, lo, 0.0);
    stop = true;
  }
  place(next, ScrollPhase::Momentum, dir);
  if (stop) stopMotion();
}

// Clearing both ids makes repeated calls harmless. The drag state is left alone.
void ScrollView::stopMotion() {
  if (frameListener_ != 0) stage().loop().removeFrameListener(frameListener_);
  frameListener_ = 0;
  velocity_ = 0;
  if (scrollTween_ != 0) tweens_.cancel(scrollTween_);
  scrollTween_ = 0;
}

// atLimit_ is 1 at the bottom, -1 at the top and 0 between, so limitReached is reported once per
// arrival. Each new drag resets it and can report the same end again.
void ScrollView::place(double contentY, ScrollPhase phase, ScrollDirection dir) {
  content_->setY(contentY);
  updateBar();
  const double lo = minY();
  ScrollEvent ev{phase, false, dir};
  if (dir == ScrollDirection::Up && contentY <= lo + kEdgeEps && atLimit_ != 1) {
    atLimit_ = 1;
    ev.limitReached = true;
  } else if (dir == ScrollDirection::Down && contentY >= -kEdgeEps && atLimit_ != -1) {
    atLimit_ = -1;
    ev.limitReached = true;
  } else if (contentY > lo + kEdgeEps && contentY < -kEdgeEps) {
    atLimit_ = 0;
  }
  // Momentum frames report only the arrival at an end.
  if (phase == ScrollPhase::Momentum && !ev.limitReached) return;
  emit(ev);
}

void ScrollView::emit(const ScrollEvent& e) {
  if (options_.listener) options_.listener(e);
}

void ScrollView::updateBar() {
  if (!bar_) return;
  const double h = options_.height;
  const double ch = contentHeight();
  if (ch <= h) {
    bar_->setVisible(false);
    return;
  }
  // A height of 400 with 1000 of content gives a bar of 160; scrolled 300 of 600, it sits at 120.
  // Clamping the fraction keeps the bar inside the view while the content is pulled past an end.
  const double barH = std::max(kMinBarHeight, h * h / ch);
  const double maxScroll = ch - h;
  const double frac = std::clamp(scrollY() / maxScroll, 0.0, 1.0);
  bar_->setHeight(barH);
  bar_->setY(frac * (h - barH));
  bar_->setVisible(true);
}

}  // namespace engine
