/*
 * Keeps the cached metrics in step with the string and style: changes that can alter the box go
 * through remeasure(), and setColor() merely calls changed(). Setting an equal value does nothing.
 */
#include "engine/display/text.h"

#include "engine/display/stage.h"

namespace engine {

Text::Text(Stage& stage, std::string text, TextStyle style)
    : DisplayObject(stage, Kind::Text), text_(std::move(text)), style_(std::move(style)) {
  remeasure();
}

void Text::remeasure() {
  metrics_ = stage().textMeasurer().measure(text_, style_);
  changed();
}

void Text::setText(std::string text) {
  if (text == text_) return;
  text_ = std::move(text);
  remeasure();
}

void Text::setStyle(TextStyle style) {
  if (style == style_) return;
  style_ = std::move(style);
  remeasure();
}

void Text::setColor(Color c) {
  if (style_.color == c) return;
  style_.color = c;
  changed();
}

void Text::setFontSize(double size) {
  if (style_.size == size) return;
  style_.size = size;
  remeasure();
}

void Text::setWrapWidth(double w) {
  if (style_.wrapWidth == w) return;
  style_.wrapWidth = w;
  remeasure();
}

double Text::width() const {
  // With wrapWidth 200 and a widest line of 120 this gives 200, while textWidth() still gives 120.
  return style_.wrapWidth > 0 ? style_.wrapWidth : metrics_.width;
}

}  // namespace engine
