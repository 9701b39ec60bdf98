/*
 * Turns an effect's name into its Effect by exact, case-sensitive comparison, so "Fade" yields
 * Effect::None.
 */
#include "engine/scene/scene_types.h"

namespace engine {

Effect effectFromName(std::string_view name) {
  if (name == "fade") return Effect::Fade;
  if (name == "crossFade") return Effect::CrossFade;
  if (name == "slideLeft") return Effect::SlideLeft;
  if (name == "slideRight") return Effect::SlideRight;
  return Effect::None;
}

}  // namespace engine
