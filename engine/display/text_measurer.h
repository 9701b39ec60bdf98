#pragma once

#include <string>

#include "engine/display/geometry.h"

namespace engine {

// Font names the app uses. Each maps to Roboto with Noto Sans CJK TC as the fallback
// for Chinese; any other name is used as a font family with the same fallback.
inline constexpr const char* kFontBold = "Roboto-Bold";
inline constexpr const char* kFontRegular = "Roboto-Regular";
inline constexpr const char* kSystemFont = "system";

enum class TextAlign { Left, Center, Right };
enum class Emboss { None, Embossed };

struct TextStyle {
  std::string font = kSystemFont;
  double size = 14;  // content units
  Color color{0, 0, 0, 1};
  TextAlign align = TextAlign::Left;
  // Wrap within this width; 0 or less draws one line.
  double wrapWidth = 0;
  Emboss emboss = Emboss::None;

  friend bool operator==(const TextStyle&, const TextStyle&) = default;
};

// The box a text occupies, in content units.
struct TextMetrics {
  double width = 0;   // the text's own width (widest line)
  double height = 0;  // all lines
  int lines = 0;
};

// Measures texts for the display tree; the numbers it gives are the numbers drawn.
// Event thread only.
class TextMeasurer {
 public:
  virtual ~TextMeasurer() = default;
  virtual TextMetrics measure(const std::string& text, const TextStyle& style) = 0;
};

}  // namespace engine
