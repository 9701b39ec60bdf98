/*
 * Maps linear time to eased progress with polynomial curves, working on t and on the time left, u.
 */
#include "engine/anim/easing.h"

namespace engine {

double ease(Easing easing, double t) {
  // Written as a negation so that NaN also gives 0.
  if (!(t > 0)) return 0;
  if (t >= 1) return 1;
  const double u = 1 - t;
  switch (easing) {
    case Easing::Linear:
      return t;
    case Easing::InQuad:
      return t * t;
    case Easing::OutQuad:
      return 1 - u * u;
    case Easing::InOutQuad:
      // The halves mirror each other and meet at 0.5: t = 0.25 gives 0.125, and t = 0.75 gives 1 -
      // 2 * 0.0625 = 0.875.
      return t < 0.5 ? 2 * t * t : 1 - 2 * u * u;
    case Easing::InCubic:
      return t * t * t;
    case Easing::OutCubic:
      return 1 - u * u * u;
    case Easing::InOutCubic:
      return t < 0.5 ? 4 * t * t * t : 1 - 4 * u * u * u;
    case Easing::InQuart:
      return t * t * t * t;
    case Easing::OutQuart:
      return 1 - u * u * u * u;
    case Easing::InOutQuart:
      return t < 0.5 ? 8 * t * t * t * t : 1 - 8 * u * u * u * u;
    case Easing::OutBack: {
      // Overshoots by about 10 % near t = 0.6 and settles at 1.
      constexpr double s = 1.70158;
      const double v = t - 1;
      return 1 + v * v * ((s + 1) * v + s);
    }
  }
  return t;
}

}  // namespace engine
