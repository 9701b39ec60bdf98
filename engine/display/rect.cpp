/*
 * Holds a rectangle's size and style; each setter returns early on an equal value, so changed()
 * runs only for a real difference.
 */
#include "engine/display/rect.h"

namespace engine {

Rect::Rect(Stage& stage, double width, double height, Paint fill)
    : DisplayObject(stage, Kind::Rect), w_(width), h_(height), fill_(fill) {}

void Rect::setWidth(double w) {
  if (w_ == w) return;
  w_ = w;
  changed();
}

void Rect::setHeight(double h) {
  if (h_ == h) return;
  h_ = h;
  changed();
}

// Both sides change under a single changed() call, where setWidth() and setHeight() in turn could
// make two.
void Rect::setSize(double w, double h) {
  if (w_ == w && h_ == h) return;
  w_ = w;
  h_ = h;
  changed();
}

void Rect::setFill(Paint p) {
  if (fill_ == p) return;
  fill_ = p;
  changed();
}

void Rect::setStroke(Color c, double width) {
  if (strokeColor_ == c && strokeWidth_ == width) return;
  strokeColor_ = c;
  strokeWidth_ = width;
  changed();
}

void Rect::setCornerRadius(double r) {
  if (radius_ == r) return;
  radius_ = r;
  changed();
}

}  // namespace engine
