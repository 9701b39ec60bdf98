#pragma once

#include <string>

#include "engine/display/display_object.h"
#include "engine/display/text_measurer.h"

namespace engine {

// A text on one line, or wrapped within style.wrapWidth. It measures itself through the
// stage's text measurer whenever its text or style changes.
//
// Its box is the measured text (textWidth() x height()); with a wrap width the box is
// wrapWidth wide and lines are aligned in it by style.align.
class Text : public DisplayObject {
 public:
  Text(Stage& stage, std::string text, TextStyle style = {});

  const std::string& text() const { return text_; }
  void setText(std::string text);
  const TextStyle& style() const { return style_; }
  void setStyle(TextStyle style);
  void setColor(Color c);
  void setFontSize(double size);
  void setWrapWidth(double w);

  const TextMetrics& metrics() const { return metrics_; }
  double textWidth() const { return metrics_.width; }
  double width() const override;
  double height() const override { return metrics_.height; }

 private:
  void remeasure();

  std::string text_;
  TextStyle style_;
  TextMetrics metrics_;
};

}  // namespace engine
