#pragma once

#include "engine/display/geometry.h"

namespace engine {

class Canvas;
class Stage;

// How content units map to output pixels: uniform scale, centred, with letter-box bars.
struct Viewport {
  double scale = 1;
  double offsetX = 0, offsetY = 0;

  // The viewport that fits contentWidth x contentHeight units into outputWidth x outputHeight
  // pixels.
  static Viewport fit(double contentWidth, double contentHeight, int outputWidth, int outputHeight);

  Point toContent(double px, double py) const {
    return Point{(px - offsetX) / scale, (py - offsetY) / scale};
  }
  Point toPixels(double x, double y) const {
    return Point{x * scale + offsetX, y * scale + offsetY};
  }
};

// Draws a stage's whole tree through a canvas whose user space starts as output pixels: black
// bars where the content does not fill the output, the content area in the stage's background
// (else `background`), then the tree with each object's transform, clip and alpha; objects
// wholly outside the output are skipped. Collects removed objects first and leaves the stage's
// dirty flag to the caller. Event thread only.
void paintStage(Stage& stage, Canvas& canvas, const Viewport& viewport, int outputWidth,
                int outputHeight, Color background);

}  // namespace engine
