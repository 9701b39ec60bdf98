#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "engine/anim/easing.h"
#include "engine/core/event_loop.h"
#include "engine/core/lifetime.h"

namespace engine {

class DisplayObject;

enum class Prop { X, Y, Alpha, XScale, YScale, Rotation, Width, Height };

double getProp(const DisplayObject& obj, Prop p);
void setProp(DisplayObject& obj, Prop p, double v);

using TweenId = std::uint64_t;

struct TweenOptions {
  TimeMs duration = 500;
  TimeMs delay = 0;
  Easing easing = Easing::Linear;
  // Runs on the event thread after the last step, while the object and owner live.
  std::function<void()> onComplete = nullptr;
  // A second owner (a scene): the tween stops when either it or the object goes.
  Token owner = {};
  std::string label = "tween";
};

// Tweens of display properties, stepped on the event loop's frames. A tween belongs to
// its object: removing the object drops it. The last step sets the exact end value.
// Start values are read when the delay has passed. Event thread only.
class Tweens {
 public:
  explicit Tweens(EventLoop& loop);
  Tweens(const Tweens&) = delete;
  Tweens& operator=(const Tweens&) = delete;

  TweenId to(DisplayObject* obj, std::initializer_list<std::pair<Prop, double>> targets,
             TweenOptions options = {});
  TweenId to(DisplayObject* obj, std::vector<std::pair<Prop, double>> targets,
             TweenOptions options);
  // Cancelling stops the tween where it is; onComplete does not run.
  bool cancel(TweenId id);
  // Cancels every tween of obj.
  void cancelAll(const DisplayObject* obj);
  bool running(TweenId id) const;
  std::size_t count() const { return tweens_.size(); }

  // Steps every tween to time t. Called on each frame.
  void step(TimeMs t);

 private:
  struct Channel {
    Prop prop;
    double from = 0;
    double to = 0;
  };
  struct Tween {
    TweenId id;
    DisplayObject* obj;
    Token objToken;
    Token owner;
    TimeMs start;
    TimeMs duration;
    Easing easing;
    bool started = false;
    std::vector<Channel> channels;
    std::function<void()> onComplete = nullptr;
    std::string label;
    bool cancelled = false;
  };

  EventLoop& loop_;
  Lifetime lifetime_;
  TweenId nextId_ = 1;
  std::vector<Tween> tweens_;
};

}  // namespace engine
