/*
 * Measures and lays out text with widths from the browser's canvas, keeping results in two caches
 * of limited size. measure() returns the metrics of layout(), which hands this engine to
 * breakLines as its run measurer and then gives each resulting line a height chosen by its
 * characters. Only widths come from the browser; heights come from fixed per-em figures, so they
 * stay the same whichever font it draws with.
 */
#include "engine/backends/web/web_text_engine.h"

#include <emscripten.h>

#include <algorithm>

#include "engine/core/number_text.h"
#include "engine/core/utf8.h"

namespace engine {

namespace {

// Past this many entries a cache starts again; a screen holds far fewer.
constexpr std::size_t kMaxCached = 8192;

// Roboto's and Noto Sans CJK TC's ascent and descent per em, as the desktop's layouts use them.
constexpr LineBox kLatinLine{1.171875, 0.927734375};
constexpr LineBox kCjkLine{1.448, 1.16};

// Characters Roboto has: Latin, Greek, Cyrillic and common punctuation and symbols.
bool robotoHas(char32_t c) {
  if (c < 0x2000) return true;
  if (c >= 0x2010 && c <= 0x2027) return true;
  if (c >= 0x2030 && c <= 0x205e) return true;
  if (c >= 0x20a0 && c <= 0x20cf) return true;
  return c == 0x2122 || c == 0x2212;
}

std::string keyOf(const TextStyle& s, std::string_view text) {
  // The text goes last, so a '|' inside it cannot shift the fields before it.
  std::string key = std::string(WebTextEngine::fontName(s)) + '|' + shortestText(s.size) + '|' +
                    shortestText(s.wrapWidth) + '|' + std::to_string(static_cast<int>(s.align)) +
                    '|';
  key.append(text);
  return key;
}

}  // namespace

EM_JS(double, qinghe_js_measure, (const char* text, int length, const char* font, double size),
      { return Module.qh.measure(text, length, font, size); });

// A single character outside Roboto's ranges makes the whole line tall. An ill-formed byte does
// too, since it decodes to U+FFFD; an empty line counts as Latin.
LineBox lineBoxFor(std::string_view line) {
  for (std::size_t at = 0; at < line.size();) {
    const utf8::Unit unit = utf8::decode(line, at);
    if (!robotoHas(unit.codePoint)) return kCjkLine;
    at += unit.size;
  }
  return kLatinLine;
}

// The pointer may point into style.font, so it is valid only while the style lives unchanged.
const char* WebTextEngine::fontName(const TextStyle& style) {
  if (style.font == kFontBold) return kFontBold;
  if (style.font.empty() || style.font == kFontRegular || style.font == kSystemFont)
    return kFontRegular;
  return style.font.c_str();
}

double WebTextEngine::advance(const std::string& run, const TextStyle& style) {
  if (run.empty()) return 0;
  // Wrap width and alignment keep their defaults here, so styles differing only in those share one
  // cached width.
  TextStyle plain;
  plain.font = fontName(style);
  plain.size = style.size;
  std::string key = keyOf(plain, run);
  if (auto it = advances_.find(key); it != advances_.end()) return it->second;
  if (advances_.size() >= kMaxCached) advances_.clear();
  const double width = qinghe_js_measure(run.data(), static_cast<int>(run.size()), fontName(style),
                                         std::max(style.size, 0.1));
  advances_.emplace(std::move(key), width);
  return width;
}

const WebTextLayout& WebTextEngine::layout(const std::string& text, const TextStyle& style) {
  std::string key = keyOf(style, text);
  if (auto it = layouts_.find(key); it != layouts_.end()) return it->second;
  // Clearing ends every reference layout() returned earlier, so callers must not hold one across
  // another call.
  if (layouts_.size() >= kMaxCached) layouts_.clear();
  WebTextLayout out;
  const double em = std::max(style.size, 0.1);
  for (const BrokenLine& b : breakLines(text, style, *this)) {
    const LineBox box = lineBoxFor(std::string_view(text).substr(b.begin, b.end - b.begin));
    out.lines.push_back(WebTextLine{b.begin, b.end, b.width, box.height * em, box.baseline * em});
  }
  // An empty (or unreadable) text still takes one line, as on the desktop.
  if (out.lines.empty())
    out.lines.push_back(WebTextLine{0, 0, 0, kLatinLine.height * em, kLatinLine.baseline * em});
  for (const WebTextLine& line : out.lines) {
    out.metrics.width = std::max(out.metrics.width, line.width);
    out.metrics.height += line.height;
  }
  out.metrics.lines = static_cast<int>(out.lines.size());
  return layouts_.emplace(std::move(key), std::move(out)).first->second;
}

TextMetrics WebTextEngine::measure(const std::string& text, const TextStyle& style) {
  return layout(text, style).metrics;
}

}  // namespace engine
