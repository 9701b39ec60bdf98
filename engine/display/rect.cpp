#include "engine/display/rect.h"

namespace engine {

Rect::Rect(Stage& stage, double width, double height, Paint fill)
    : DisplayObject(stage, Kind::Rect), w_(width), h_(height), fill_(fill) {}

void Rect::setWidth(double w) {
  w_ = w;
  changed();
}

void Rect::setHeight(double h) {
  h_ = h;
  changed();
}

void Rect::setSize(double w, double h) {
  w_ = w;
  h_ = h;
  changed();
}

void Rect::setFill(Paint p) {
  fill_ = p;
  changed();
}

void Rect::setStroke(Color c, double width) {
  strokeColor_ = c;
  strokeWidth_ = width;
  changed();
}

void Rect::setCornerRadius(double r) {
  radius_ = r;
  changed();
}

}  // namespace engine
