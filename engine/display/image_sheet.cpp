/*
 * Cuts a loaded picture into a grid of equal frames and tracks which one is current. The
 * constructor settles the frame size and count_, setFrame() keeps frame_ within that count, and
 * frameBox() turns it into pixels. A picture that failed to load has no frames, so frame_ stays 0.
 */
#include "engine/display/image_sheet.h"

#include <algorithm>

namespace engine {

namespace {
int wholeFrames(int pixels, int frame) {
  return frame > 0 ? pixels / frame : 0;
}
}  // namespace

ImageSheet::ImageSheet(Stage& stage, const std::string& file, SheetFrames frames, double width,
                       double height, const std::string& baseDir)
    : Image(stage, Kind::ImageSheet, file, width > 0 ? width : frames.frameWidth,
            height > 0 ? height : frames.frameHeight, baseDir),
      frames_(frames) {
  // A count alone means frames side by side across the whole file.
  if (frames_.frameWidth <= 0 && frames_.frameCount > 0 && pixelWidth() > 0) {
    // A 200 x 50 file with a count of 4 gives 50 x 50 frames; leftover pixels are dropped.
    frames_.frameWidth = pixelWidth() / frames_.frameCount;
    frames_.frameHeight = pixelHeight();
    if (width <= 0) setWidth(frames_.frameWidth);
    if (height <= 0) setHeight(frames_.frameHeight);
  }
  const int perRow = wholeFrames(pixelWidth(), frames_.frameWidth);
  const int rows = wholeFrames(pixelHeight(), frames_.frameHeight);
  const int available = perRow * rows;
  count_ = frames_.frameCount > 0 ? std::min(frames_.frameCount, available) : available;
}

void ImageSheet::setFrame(int index) {
  if (index < 0 || index >= count_ || index == frame_) return;
  frame_ = index;
  changed();
}

Bounds ImageSheet::frameBox() const {
  // At least 1, to avoid dividing by zero. With 3 frames of 32 pixels per row, frame 4 starts at x
  // 32, y 32.
  const int perRow = std::max(1, wholeFrames(pixelWidth(), frames_.frameWidth));
  const double fx = (frame_ % perRow) * frames_.frameWidth;
  const double fy = (frame_ / perRow) * frames_.frameHeight;
  return Bounds{fx, fy, fx + frames_.frameWidth, fy + frames_.frameHeight};
}

}  // namespace engine
