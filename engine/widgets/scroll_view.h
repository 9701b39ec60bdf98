#pragma once

#include <functional>
#include <optional>
#include <vector>

#include "engine/anim/tween.h"
#include "engine/core/event_loop.h"
#include "engine/display/group.h"
#include "engine/display/touch_event.h"

namespace engine {

class Rect;

enum class Momentum { Off, On };
enum class Bounce { Off, On };
enum class ScrollBar { Shown, Hidden };

enum class ScrollPhase { Began, Moved, Ended, Momentum };
// Which way the content moves: Up when the finger pushes it up (towards the end).
enum class ScrollDirection { None, Up, Down };

struct ScrollEvent {
  ScrollPhase phase = ScrollPhase::Moved;
  // Set on the one event at which the content reaches an end; with direction Up it has
  // reached the bottom end ("scrolled to the end"), with Down the top.
  bool limitReached = false;
  ScrollDirection direction = ScrollDirection::None;
};

struct ScrollViewOptions {
  // The view's box, top-left corner in the parent's space.
  double left = 0, top = 0, width = 320, height = 480;
  Momentum momentum = Momentum::On;
  Bounce bounce = Bounce::On;
  ScrollBar scrollBar = ScrollBar::Shown;
  // Free space below the content.
  double bottomPadding = 0;
  // Drawn behind the content; absent leaves it transparent (still draggable).
  std::optional<Color> background;
  // Runs on the event thread, while the view lives.
  std::function<void(const ScrollEvent&)> listener;
};

// A vertical scroll view: a clipping box over a content group that the finger drags,
// optionally carried on by momentum and pulled past the ends with a spring back. A child
// holding a touch gives it to the view with takeFocus(); the view then scrolls from that
// touch and the child gets Cancelled. Removing the view removes its content; a new empty
// one costs a few objects. Its scrolling tweens run on the tweens it is given, which
// outlive it. Event thread only.
class ScrollView : public Container {
 public:
  // Friction: the momentum speed falls by e every kMomentumDecayMs.
  static constexpr double kMomentumDecayMs = 325;
  static constexpr TimeMs kSpringBackMs = 300;

  ScrollView(Stage& stage, Tweens& tweens, ScrollViewOptions options);

  // The group that scrolls; children are laid out from its top-left corner.
  Group& content() const { return *content_; }
  // Moves obj into the content.
  void insert(DisplayObject* obj);

  // How far the content is scrolled: 0 at the top, up to maxScrollY().
  double scrollY() const;
  double maxScrollY() const;
  // Height of the content plus the free space below it.
  double contentHeight() const;
  // Clamped to [0, maxScrollY()]; stops momentum. With a time, tweens there.
  void setScrollY(double y, TimeMs timeMs = 0);
  void scrollToTop(TimeMs timeMs = 0) { setScrollY(0, timeMs); }

  // Takes over touch e (held by a child) and scrolls from where the finger is now.
  void takeFocus(const TouchEvent& e);

  bool dragging() const { return dragging_; }
  bool moving() const { return frameListener_ != 0; }

 private:
  bool onTouch(TouchEvent& e);
  void beginDrag(TouchId id, double y, TimeMs t);
  void dragTo(double y, TimeMs t);
  void release(TimeMs t);
  void onFrame(TimeMs t);
  void stopMotion();
  void startFrames();
  void place(double contentY, ScrollPhase phase, ScrollDirection dir);
  void emit(const ScrollEvent& e);
  void updateBar();
  double minY() const;

  Tweens& tweens_;
  ScrollViewOptions options_;
  Rect* background_ = nullptr;
  Group* content_ = nullptr;
  Rect* bar_ = nullptr;

  bool dragging_ = false;
  TouchId touchId_ = 0;
  double dragStartFinger_ = 0;
  double dragStartContent_ = 0;
  struct Sample {
    TimeMs t;
    double y;
  };
  std::vector<Sample> samples_;
  double velocity_ = 0;  // units per ms, positive moves the content down
  TimeMs lastFrame_ = 0;
  FrameListenerId frameListener_ = 0;
  TweenId scrollTween_ = 0;
  // Which end the content rests at, so each end is reported once per arrival.
  int atLimit_ = 0;  // -1 top, +1 bottom
};

}  // namespace engine
