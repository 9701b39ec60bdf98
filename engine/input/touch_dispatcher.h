#pragma once

#include <map>
#include <vector>

#include "engine/core/lifetime.h"
#include "engine/input/touch.h"

namespace engine {

class Stage;

// Delivers touches to the display tree of one stage. An event goes to the topmost hit
// object that has a listener; a listener that returns false lets it go on to the objects
// beneath. A touch with a focus object goes only to that object. Event thread only:
// backends deliver touches there, and listeners run there.
class TouchDispatcher {
 public:
  explicit TouchDispatcher(Stage& stage) : stage_(stage) {}
  TouchDispatcher(const TouchDispatcher&) = delete;
  TouchDispatcher& operator=(const TouchDispatcher&) = delete;

  // Entry point for backends and tests. Returns whether a listener handled it.
  bool dispatch(const TouchInput& input);

  void setMultiTouch(MultiTouch m) { multiTouch_ = m; }
  MultiTouch multiTouch() const { return multiTouch_; }

  // All later phases of touch `id` go to obj (until released or the touch ends).
  // A null obj releases the focus.
  void setFocus(TouchId id, DisplayObject* obj);
  void releaseFocus(TouchId id) { setFocus(id, nullptr); }
  // Releases every focus held by obj (used when it goes away).
  void releaseFocusOf(const DisplayObject* obj);
  // The focus object of touch id, or null.
  DisplayObject* focus(TouchId id) const;
  // Hand-over: obj takes touch id from whoever has it; the previous holder (focus
  // object, else the object that handled the last phase) gets a Cancelled phase.
  void handOver(TouchId id, DisplayObject* obj);

  // Touches that are down now.
  std::size_t activeTouches() const { return touches_.size(); }
  // Drops every active touch (the previous holders get Cancelled).
  void cancelAll();

 private:
  struct Holder {
    DisplayObject* obj = nullptr;
    Token token;
    bool alive() const { return obj && token.alive(); }
  };
  struct Active {
    double xStart = 0, yStart = 0;
    double x = 0, y = 0;
    Holder focus;
    Holder lastHandler;
  };

  bool deliver(DisplayObject* obj, const TouchInput& input, const Active& a);
  bool dispatchByHit(const TouchInput& input, Active a);

  Stage& stage_;
  MultiTouch multiTouch_ = MultiTouch::Off;
  std::map<TouchId, Active> touches_;
  // With multi-touch off, the one touch that counts; -1 when none.
  TouchId primary_ = -1;
  bool hasPrimary_ = false;
  // Listeners running now; removed objects are collected only outside them.
  int depth_ = 0;
};

}  // namespace engine
