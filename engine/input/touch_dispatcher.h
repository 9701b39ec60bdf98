#pragma once

#include <map>
#include <vector>

#include "engine/core/lifetime.h"
#include "engine/input/touch.h"

namespace engine {

class Stage;

// Delivers touches to the display tree of one stage. An event goes to the topmost hit
// object that has a listener; a listener that returns false lets it go on to the objects
// beneath. A touch with a focus object goes only to that object, which loses it when it
// leaves the tree. Event thread only: backends deliver touches there, and listeners run
// there.
class TouchDispatcher : public TouchFocus {
 public:
  explicit TouchDispatcher(Stage& stage);
  TouchDispatcher(const TouchDispatcher&) = delete;
  TouchDispatcher& operator=(const TouchDispatcher&) = delete;

  // Entry point for backends and tests. Returns whether a listener handled it.
  bool dispatch(const TouchInput& input);

  void setMultiTouch(MultiTouch m) { multiTouch_ = m; }
  MultiTouch multiTouch() const { return multiTouch_; }

  void setFocus(TouchId id, DisplayObject* obj) override;
  // Releases every focus held by obj (run when it leaves the tree).
  void releaseFocusOf(const DisplayObject* obj);
  DisplayObject* focus(TouchId id) const override;
  void handOver(TouchId id, DisplayObject* obj) override;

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
  Lifetime lifetime_;
};

}  // namespace engine
