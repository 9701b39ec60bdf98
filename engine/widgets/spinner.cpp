/*
 * Steps an image's rotation from an event-loop timer. A started spinner holds either timer_, while
 * drawn, or watch_, while waiting to be drawn; resume() picks which, and turn() goes back to
 * waiting once it finds the image undrawn.
 */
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
  if (started_) return;
  started_ = true;
  resume();
}

void Spinner::stop() {
  started_ = false;
  rest();
  if (watch_ != 0) stage().loop().removeFrameListener(watch_);
  watch_ = 0;
}

void Spinner::resume() {
  if (!started_ || timer_ != 0) return;
  if (!drawn()) {
    // The frame listener wants no frames: it looks on the frames that a change brings.
    if (watch_ == 0) {
      watch_ = stage().loop().addFrameListener(
          [this](TimeMs) {
            if (!drawn()) return;
            stage().loop().removeFrameListener(watch_);
            // Cleared so that the next undrawn spell can register a watch again.
            watch_ = 0;
            resume();
          },
          token(), "spinner watch", [] { return false; });
    }
    return;
  }
  // An interval of zero or less runs as 1 ms.
  timer_ = stage().loop().addTimer(
      options_.intervalMs > 0 ? options_.intervalMs : 1, 0, [this] { turn(); }, token(), "spinner");
}

void Spinner::rest() {
  if (timer_ != 0) stage().loop().cancel(timer_);
  timer_ = 0;
}

void Spinner::turn() {
  if (!drawn()) {
    rest();
    resume();
    return;
  }
  // Rotation is clockwise, so anticlockwise steps subtract; kept within (-360, 0].
  double r = std::fmod(rotation() - options_.stepDegrees, 360.0);
  // A rotation of 15 less a step of 10 gives 5, stored as the same angle, -355.
  if (r > 0) r -= 360;
  if (r <= -360) r += 360;
  setRotation(r);
}

}  // namespace engine
