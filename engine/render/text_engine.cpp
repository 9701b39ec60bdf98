#include "engine/render/text_engine.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include "engine/core/number_text.h"
#include "engine/render/render_internal.h"

namespace engine {

namespace {

// Past this many layouts the cache starts again; a screen holds far fewer.
constexpr std::size_t kMaxCachedLayouts = 4096;

constexpr const char* kFamilies = "Roboto, Noto Sans CJK TC";

PangoFontDescription* describe(const TextStyle& style) {
  PangoFontDescription* d = pango_font_description_new();
  const std::string& font = style.font;
  PangoWeight weight = PANGO_WEIGHT_NORMAL;
  std::string families = kFamilies;
  if (font == kFontBold) {
    weight = PANGO_WEIGHT_BOLD;
  } else if (font == kFontRegular || font == kSystemFont || font.empty()) {
    weight = PANGO_WEIGHT_NORMAL;
  } else {
    families = font + ", Noto Sans CJK TC";
  }
  pango_font_description_set_family(d, families.c_str());
  pango_font_description_set_weight(d, weight);
  pango_font_description_set_absolute_size(d, std::max(style.size, 0.1) * PANGO_SCALE);
  return d;
}

// Every part goes in whole: a cut key would give texts of other sizes the same layout.
std::string keyOf(const std::string& text, const TextStyle& s) {
  std::string key = std::to_string(s.font.size()) + ':' + s.font;
  for (const double v : {s.size, s.wrapWidth}) {
    key += '|';
    key += shortestText(v);
  }
  key += '|' + std::to_string(static_cast<int>(s.align)) + '|';
  return key + text;
}

// Characters of text in [from, to), as code points.
std::vector<gunichar> charsIn(const std::string& text, int from, int to) {
  std::vector<gunichar> out;
  for (const char* p = text.data() + from; p < text.data() + to; p = g_utf8_next_char(p))
    out.push_back(g_utf8_get_char(p));
  return out;
}

// Where to break instead so that no wrapped paragraph ends in one CJK character alone on its
// line (with the punctuation after it): a byte offset into text before the last character of
// the line above, or before the last two when that one is punctuation. The line above keeps
// three characters at least.
std::vector<int> orphanBreaks(PangoLayout* layout, const std::string& text) {
  std::vector<int> breaks;
  const int count = pango_layout_get_line_count(layout);
  for (int i = 1; i < count; ++i) {
    const PangoLayoutLine* line = pango_layout_get_line_readonly(layout, i);
    const PangoLayoutLine* above = pango_layout_get_line_readonly(layout, i - 1);
    const int end = line->start_index + line->length;
    // A wrapped line of the same paragraph starts where the line above ends.
    if (above->start_index + above->length != line->start_index) continue;
    // The last line of its paragraph.
    if (end < static_cast<int>(text.size()) && text[static_cast<std::size_t>(end)] != '\n')
      continue;
    const std::vector<gunichar> alone = charsIn(text, line->start_index, end);
    if (alone.empty() || !g_unichar_iswide(alone.front()) || g_unichar_ispunct(alone.front()) ||
        !std::all_of(alone.begin() + 1, alone.end(),
                     [](gunichar c) { return g_unichar_ispunct(c); }))
      continue;
    if (charsIn(text, above->start_index, line->start_index).size() < 5) continue;
    const char* start = text.data() + above->start_index;
    const char* at = g_utf8_find_prev_char(start, text.data() + line->start_index);
    if (at && g_unichar_ispunct(g_utf8_get_char(at))) at = g_utf8_find_prev_char(start, at);
    if (at && at > start) breaks.push_back(static_cast<int>(at - text.data()));
  }
  return breaks;
}

}  // namespace

TextEngine::Impl::Impl() {
  fontMap = pango_cairo_font_map_new();
  context = pango_font_map_create_context(fontMap);
  // Unhinted metrics: a layout measures the same at every output scale.
  cairo_font_options_t* fo = cairo_font_options_create();
  cairo_font_options_set_hint_metrics(fo, CAIRO_HINT_METRICS_OFF);
  cairo_font_options_set_hint_style(fo, CAIRO_HINT_STYLE_NONE);
  cairo_font_options_set_antialias(fo, CAIRO_ANTIALIAS_GRAY);
  pango_cairo_context_set_font_options(context, fo);
  cairo_font_options_destroy(fo);
  pango_context_set_round_glyph_positions(context, FALSE);
}

TextEngine::Impl::~Impl() {
  clear();
  g_object_unref(context);
  g_object_unref(fontMap);
}

void TextEngine::Impl::clear() {
  for (auto& [key, e] : cache)
    g_object_unref(e.layout);
  cache.clear();
}

const TextEngine::Impl::Entry& TextEngine::Impl::layout(const std::string& text,
                                                        const TextStyle& style) {
  std::string key = keyOf(text, style);
  if (auto it = cache.find(key); it != cache.end()) return it->second;
  if (cache.size() >= kMaxCachedLayouts) clear();

  PangoLayout* l = pango_layout_new(context);
  PangoFontDescription* d = describe(style);
  pango_layout_set_font_description(l, d);
  pango_font_description_free(d);
  // Invalid UTF-8 is drawn as nothing rather than failing.
  if (g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) {
    pango_layout_set_text(l, text.data(), static_cast<int>(text.size()));
  }
  if (style.wrapWidth > 0) {
    pango_layout_set_width(l, static_cast<int>(style.wrapWidth * PANGO_SCALE));
    pango_layout_set_wrap(l, PANGO_WRAP_WORD_CHAR);
    pango_layout_set_alignment(l, style.align == TextAlign::Center  ? PANGO_ALIGN_CENTER
                                  : style.align == TextAlign::Right ? PANGO_ALIGN_RIGHT
                                                                    : PANGO_ALIGN_LEFT);
    std::vector<int> breaks = orphanBreaks(l, text);
    if (!breaks.empty()) {
      std::string broken = text;
      std::sort(breaks.begin(), breaks.end(), std::greater<>());
      for (const int at : breaks)
        broken.insert(static_cast<std::size_t>(at), 1, '\n');
      pango_layout_set_text(l, broken.data(), static_cast<int>(broken.size()));
    }
  }
  PangoRectangle logical;
  pango_layout_get_extents(l, nullptr, &logical);
  Entry e;
  e.layout = l;
  e.metrics.width = static_cast<double>(logical.width) / PANGO_SCALE;
  e.metrics.height = static_cast<double>(logical.height) / PANGO_SCALE;
  e.metrics.lines = pango_layout_get_line_count(l);
  return cache.emplace(std::move(key), e).first->second;
}

#if defined(__SANITIZE_ADDRESS__)
// Fontconfig keeps its process-wide configuration until exit; that is not a leak of ours.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n";
}
#endif

TextEngine::TextEngine() : impl_(std::make_unique<Impl>()) {}
TextEngine::~TextEngine() = default;

TextMetrics TextEngine::measure(const std::string& text, const TextStyle& style) {
  return impl_->layout(text, style).metrics;
}

std::size_t TextEngine::cachedLayouts() const {
  return impl_->cache.size();
}
void TextEngine::clearCache() {
  impl_->clear();
}

}  // namespace engine
