#include "engine/widgets/spinner.h"

#include <cmath>

#include "engine/display/stage.h"

namespace engine {

Spinner::Spinner(Stage& stage, SpinnerOptions options)
    : Image(stage, options.file, options.width, options.height), options_(std::move(options)) {}

Spinner::~Spinner() {
  stop();
}

void Spinner::start() {
  if (timer_ != 0) return;
  timer_ = stage().loop().addTimer(
      options_.intervalMs > 0 ? options_.intervalMs : 1, 0, [this] { turn(); }, token(), "spinner");
}

void Spinner::stop() {
  if (timer_ != 0) stage().loop().cancel(timer_);
  timer_ = 0;
}

void Spinner::turn() {
  // Rotation is clockwise, so anticlockwise steps subtract; kept within (-360, 0].
  double r = std::fmod(rotation() - options_.stepDegrees, 360.0);
  if (r > 0) r -= 360;
  if (r <= -360) r += 360;
  setRotation(r);
}

}  // namespace engine
