#pragma once

#include <functional>
#include <vector>

#include "engine/core/lifetime.h"
#include "engine/scene/scene.h"

namespace qinghe::app {

// What a panel overlay (the side menu, the type filter) tells the screen beneath it.
enum class PanelMoment {
  // overlayBegan: the panel starts to show.
  Began,
  // overlayEnded: the panel starts to hide, however it closes.
  Ended,
};

// Where screens hear of the panel overlays shown over them. One per app; event thread only.
class OverlayWatch {
 public:
  using Listener = std::function<void(PanelMoment)>;

  // listener hears every moment told for screen while owner lives.
  void listen(const engine::Scene& screen, engine::Token owner, Listener listener);
  // Tells the listeners of screen, in the order they listened; nothing for null.
  void tell(const engine::Scene* screen, PanelMoment moment);

 private:
  struct Entry {
    const engine::Scene* screen;
    engine::Token owner;
    Listener listener;
  };
  std::vector<Entry> entries_;
};

}  // namespace qinghe::app
