#include "app/shell/overlay_watch.h"

#include <algorithm>
#include <utility>

namespace qinghe::app {

void OverlayWatch::listen(const engine::Scene& screen, engine::Token owner, Listener listener) {
  if (!listener) return;
  entries_.push_back({&screen, std::move(owner), std::move(listener)});
}

void OverlayWatch::tell(const engine::Scene* screen, PanelMoment moment) {
  // A gone owner's screen may share its address with a new one: drop those first.
  std::erase_if(entries_, [](const Entry& e) { return !e.owner.alive(); });
  if (!screen) return;
  std::vector<Entry> told;
  for (const Entry& e : entries_)
    if (e.screen == screen) told.push_back(e);
  // A listener may end another listener's owner.
  for (const Entry& e : told)
    if (e.owner.alive()) e.listener(moment);
}

}  // namespace qinghe::app
