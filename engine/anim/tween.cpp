/*
 * Moves display properties over time. Tweens::to queues a tween, and step, called on the loop's
 * frames, writes interpolated values through setProp, reading the start values through getProp.
 * Ending and cancelling both just set the cancelled flag; step alone erases entries, and runs
 * completion handlers after that. Handlers may therefore start or cancel tweens freely.
 */
#include "engine/anim/tween.h"

#include <algorithm>

#include "engine/display/display_object.h"

namespace engine {

double getProp(const DisplayObject& obj, Prop p) {
  switch (p) {
    case Prop::X:
      return obj.x();
    case Prop::Y:
      return obj.y();
    case Prop::Alpha:
      return obj.alpha();
    case Prop::XScale:
      return obj.xScale();
    case Prop::YScale:
      return obj.yScale();
    case Prop::Rotation:
      return obj.rotation();
    case Prop::Width:
      return obj.width();
    case Prop::Height:
      return obj.height();
  }
  return 0;
}

void setProp(DisplayObject& obj, Prop p, double v) {
  switch (p) {
    case Prop::X:
      obj.setX(v);
      return;
    case Prop::Y:
      obj.setY(v);
      return;
    case Prop::Alpha:
      obj.setAlpha(v);
      return;
    case Prop::XScale:
      obj.setXScale(v);
      return;
    case Prop::YScale:
      obj.setYScale(v);
      return;
    case Prop::Rotation:
      obj.setRotation(v);
      return;
    case Prop::Width:
      obj.setWidth(v);
      return;
    case Prop::Height:
      obj.setHeight(v);
      return;
  }
}

Tweens::Tweens(EventLoop& loop) : loop_(loop) {
  // Frames are wanted only while a tween is running or waiting.
  loop_.addFrameListener([this](TimeMs t) { step(t); }, lifetime_.token(), "tweens",
                         [this] { return !tweens_.empty(); });
}

TweenId Tweens::to(DisplayObject* obj, std::initializer_list<std::pair<Prop, double>> targets,
                   TweenOptions options) {
  return to(obj, std::vector<std::pair<Prop, double>>(targets), std::move(options));
}

TweenId Tweens::to(DisplayObject* obj, std::vector<std::pair<Prop, double>> targets,
                   TweenOptions options) {
  // Ids start at 1, so 0 tells the caller that no tween was made.
  if (!obj || obj->removed()) return 0;
  // Negative delays and durations count as 0. Each channel's from is a placeholder until the first
  // step past the delay.
  Tween tw{nextId_++,
           obj,
           obj->token(),
           options.owner,
           loop_.now() + std::max<TimeMs>(options.delay, 0),
           std::max<TimeMs>(options.duration, 0),
           options.easing,
           false,
           {},
           std::move(options.onComplete),
           std::move(options.label),
           false};
  for (const auto& [prop, value] : targets)
    tw.channels.push_back(Channel{prop, 0, value});
  tweens_.push_back(std::move(tw));
  return tweens_.back().id;
}

// Only marks the tween, so entries do not shift under a running step; count() includes it until
// the next step. An ended or unknown id gives false.
bool Tweens::cancel(TweenId id) {
  for (auto& tw : tweens_) {
    if (tw.id == id && !tw.cancelled) {
      tw.cancelled = true;
      return true;
    }
  }
  return false;
}

void Tweens::cancelAll(const DisplayObject* obj) {
  for (auto& tw : tweens_) {
    if (tw.obj == obj) tw.cancelled = true;
  }
}

bool Tweens::running(TweenId id) const {
  return std::any_of(tweens_.begin(), tweens_.end(),
                     [&](const Tween& tw) { return tw.id == id && !tw.cancelled; });
}

void Tweens::step(TimeMs t) {
  // Tweens started by a completion handler first step on the next frame.
  const std::size_t count = tweens_.size();
  // Holds what a handler needs after its tween has been erased.
  struct Done {
    std::function<void()> fn;
    std::string label;
    Token obj, owner;
  };
  std::vector<Done> done;
  for (std::size_t i = 0; i < count; ++i) {
    Tween& tw = tweens_[i];
    if (tw.cancelled) continue;
    // Checked before tw.obj is used, since the pointer may dangle once the object is gone.
    if (!tw.objToken.alive() || !tw.owner.alive()) {
      tw.cancelled = true;
      continue;
    }
    if (t < tw.start) continue;
    if (!tw.started) {
      tw.started = true;
      for (auto& ch : tw.channels)
        ch.from = getProp(*tw.obj, ch.prop);
    }
    // A zero duration finishes at once, which also keeps it out of the division below. With start
    // 100, duration 200 and t = 150, linear k is 0.25, so a channel from 10 to 30 is set to 15.
    const bool finished = tw.duration == 0 || t >= tw.start + tw.duration;
    const double k =
        finished ? 1.0 : ease(tw.easing, static_cast<double>(t - tw.start) / tw.duration);
    for (const auto& ch : tw.channels) {
      setProp(*tw.obj, ch.prop, finished ? ch.to : ch.from + (ch.to - ch.from) * k);
    }
    if (finished) {
      tw.cancelled = true;
      if (tw.onComplete)
        done.push_back({std::move(tw.onComplete), tw.label, tw.objToken, tw.owner});
    }
  }
  std::erase_if(tweens_, [](const Tween& tw) { return tw.cancelled; });
  // Completion handlers run after the step, in start order; each may remove objects
  // or start tweens.
  for (auto& d : done) {
    // Checked again here because an earlier handler may have removed this object or its owner; the
    // handler is then dropped.
    if (d.obj.alive() && d.owner.alive()) loop_.invoke(d.label + " complete", d.fn);
  }
}

}  // namespace engine
