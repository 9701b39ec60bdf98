#pragma once

namespace engine {

enum class Easing {
  Linear,
  InQuad,
  OutQuad,
  InOutQuad,
  InCubic,
  OutCubic,
  InOutCubic,
  InQuart,
  OutQuart,
  InOutQuart,
  // Ease-out that overshoots the end and settles back.
  OutBack,
};

// Progress at time t in [0, 1] (clamped): exactly 0 at t = 0 and exactly 1 at t = 1.
double ease(Easing easing, double t);

}  // namespace engine
