/*
 * Removes held openings, either the one named by an id in the scene parameters or those whose
 * owner has gone.
 */
#include "app/shell/overlay_openings.h"

#include <iterator>

namespace qinghe::app {

// Returns an empty any for unusable parameters or an id already taken, which makes take fall back
// to a default opening.
std::any OverlayOpenings::release(const engine::SceneParams& params) {
  if (!params.is_object()) return {};
  const auto key = params.find(kKey);
  if (key == params.end() || !key->is_number_unsigned()) return {};
  const auto it = held_.find(key->get<std::uint64_t>());
  if (it == held_.end()) return {};
  std::any opening = std::move(it->second.opening);
  held_.erase(it);
  return opening;
}

void OverlayOpenings::pruneGone() {
  for (auto it = held_.begin(); it != held_.end();)
    it = it->second.owner.alive() ? std::next(it) : held_.erase(it);
}

}  // namespace qinghe::app
