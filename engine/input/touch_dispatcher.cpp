/*
 * Turns backend touch input into listener calls. dispatch() filters fingers, records the touch in
 * touches_ and sends the phase to the focus object or, without one, through dispatchByHit().
 * Listeners may call back into this class and change the table, so entries are copied before a
 * call and looked up again after it. Tokens tell whether a stored object pointer may still be
 * used.
 */
#include "engine/input/touch_dispatcher.h"

#include "engine/display/display_object.h"
#include "engine/display/stage.h"

namespace engine {

TouchDispatcher::TouchDispatcher(Stage& stage) : stage_(stage) {
  stage_.addRemovalListener([this](const DisplayObject& obj) { releaseFocusOf(&obj); },
                            lifetime_.token());
}

bool TouchDispatcher::deliver(DisplayObject* obj, const TouchInput& input, const Active& a) {
  TouchListener fn = obj->touchListener();
  if (!fn) return false;
  TouchEvent ev{input.phase, input.id, input.x, input.y, a.xStart, a.yStart, input.time, obj, this};
  bool handled = false;
  stage_.loop().invoke("touch listener", [&] { handled = fn(ev); });
  return handled;
}

bool TouchDispatcher::dispatchByHit(const TouchInput& input, Active a) {
  const std::vector<DisplayObject*> hits = stage_.hitCandidates(input.x, input.y);
  // Tokens are taken before the first listener runs, since a listener may remove an object further
  // down the list.
  std::vector<Token> tokens;
  tokens.reserve(hits.size());
  for (auto* h : hits)
    tokens.push_back(h->token());
  for (std::size_t i = 0; i < hits.size(); ++i) {
    if (!tokens[i].alive()) continue;
    if (deliver(hits[i], input, a)) {
      // Looked up again: the listener may have ended or cancelled touches, or handed this
      // one over, and then the taker is its handler.
      if (auto it = touches_.find(input.id); it != touches_.end()) {
        Active& now = it->second;
        if (!now.focus.alive() || now.focus.obj == hits[i]) now.lastHandler = {hits[i], tokens[i]};
      }
      return true;
    }
  }
  return false;
}

bool TouchDispatcher::dispatch(const TouchInput& input) {
  const bool began = input.phase == TouchPhase::Began;
  const bool ending = input.phase == TouchPhase::Ended || input.phase == TouchPhase::Cancelled;
  if (multiTouch_ == MultiTouch::Off) {
    if (began) {
      // While finger 3 is down, a Began from finger 5 is refused here and its later phases fail
      // the test below. If the primary's entry is already gone, the new finger takes its place.
      if (hasPrimary_ && primary_ != input.id && touches_.count(primary_)) return false;
      primary_ = input.id;
      hasPrimary_ = true;
    } else if (!hasPrimary_ || primary_ != input.id) {
      return false;
    }
  }
  auto it = touches_.find(input.id);
  if (began) {
    Active fresh;
    fresh.xStart = input.x;
    fresh.yStart = input.y;
    // A second Began with the same id starts the touch afresh, with a new start point and no
    // focus.
    it = touches_.insert_or_assign(input.id, fresh).first;
  } else if (it == touches_.end()) {
    return false;  // a touch that never began here
  }
  it->second.x = input.x;
  it->second.y = input.y;
  // Clearing a dead focus sends the touch back to hit testing.
  if (!it->second.focus.alive()) it->second.focus = {};
  // A copy: listeners may change the table of touches while they run.
  const Active a = it->second;

  ++depth_;
  bool handled = false;
  if (a.focus.alive()) {
    handled = deliver(a.focus.obj, input, a);
  } else {
    handled = dispatchByHit(input, a);
  }
  --depth_;

  if (ending) {
    // Erased by id because a listener may have invalidated the iterator.
    touches_.erase(input.id);
    if (hasPrimary_ && primary_ == input.id) hasPrimary_ = false;
  }
  if (depth_ == 0) stage_.collect();
  return handled;
}

void TouchDispatcher::setFocus(TouchId id, DisplayObject* obj) {
  auto it = touches_.find(id);
  if (it == touches_.end()) return;
  it->second.focus = obj ? Holder{obj, obj->token()} : Holder{};
}

void TouchDispatcher::releaseFocusOf(const DisplayObject* obj) {
  for (auto& [id, a] : touches_) {
    if (a.focus.obj == obj) a.focus = {};
    if (a.lastHandler.obj == obj) a.lastHandler = {};
  }
}

DisplayObject* TouchDispatcher::focus(TouchId id) const {
  auto it = touches_.find(id);
  if (it == touches_.end() || !it->second.focus.alive()) return nullptr;
  return it->second.focus.obj;
}

void TouchDispatcher::handOver(TouchId id, DisplayObject* obj) {
  auto it = touches_.find(id);
  if (it == touches_.end() || !obj) return;
  Active& a = it->second;
  Holder previous = a.focus.alive() ? a.focus : a.lastHandler.alive() ? a.lastHandler : Holder{};
  // The taker is recorded before the old holder hears of it, so focus() called from the Cancelled
  // listener already returns the taker. Handing a touch to its present holder sends no Cancelled.
  a.focus = Holder{obj, obj->token()};
  a.lastHandler = a.focus;
  if (previous.alive() && previous.obj != obj) {
    const TouchInput cancel{TouchPhase::Cancelled, id, a.x, a.y, stage_.loop().now()};
    const Active snapshot = a;
    deliver(previous.obj, cancel, snapshot);
  }
}

void TouchDispatcher::cancelAll() {
  // The table is emptied before listeners run, so a setFocus() or handOver() they make for one of
  // these ids finds no entry and does nothing.
  auto touches = std::move(touches_);
  touches_.clear();
  hasPrimary_ = false;
  for (auto& [id, a] : touches) {
    const Holder h = a.focus.alive() ? a.focus : a.lastHandler;
    // Tested inside the loop because an earlier listener may have removed this object.
    if (!h.alive()) continue;
    ++depth_;
    deliver(h.obj, TouchInput{TouchPhase::Cancelled, id, a.x, a.y, stage_.loop().now()}, a);
    --depth_;
  }
  if (depth_ == 0) stage_.collect();
}

}  // namespace engine
