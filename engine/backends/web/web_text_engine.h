#pragma once

#include <cstddef>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/display/text_measurer.h"
#include "engine/render/line_breaker.h"

namespace engine {

// One laid-out line: its bytes of the text, advance, height and where its baseline falls below
// the line's top, in content units.
struct WebTextLine {
  std::size_t begin = 0;
  std::size_t end = 0;
  double width = 0;
  double height = 0;
  double baseline = 0;
};

// How a text is drawn: its lines and its box.
struct WebTextLayout {
  std::vector<WebTextLine> lines;
  TextMetrics metrics;
};

// Line heights as the desktop lays them out: a line of Latin text is as high as Roboto's
// ascent and descent, a line with Chinese (or other characters Roboto lacks) as high as Noto
// Sans CJK TC's, whatever font the browser draws it with.
struct LineBox {
  double height = 0;    // in em
  double baseline = 0;  // in em below the top
};
LineBox lineBoxFor(std::string_view line);

// Measures and lays out texts with the browser: runs are measured by the page's canvas
// (measureText in the style's CSS font) and broken into lines by breakLines, so measuring and
// drawing agree. Measures and layouts are cached. Event thread only.
class WebTextEngine final : public TextMeasurer, public RunMeasurer {
 public:
  WebTextEngine() = default;
  WebTextEngine(const WebTextEngine&) = delete;
  WebTextEngine& operator=(const WebTextEngine&) = delete;

  TextMetrics measure(const std::string& text, const TextStyle& style) override;
  double advance(const std::string& run, const TextStyle& style) override;
  const WebTextLayout& layout(const std::string& text, const TextStyle& style);

  // The CSS font name of a style's font, as the page's glue maps it.
  static const char* fontName(const TextStyle& style);
  std::size_t cachedLayouts() const { return layouts_.size(); }

 private:
  std::unordered_map<std::string, double> advances_;
  std::unordered_map<std::string, WebTextLayout> layouts_;
};

}  // namespace engine
