#include "engine/backends/cairo/text_engine.h"

#include <algorithm>
#include <string>
#include <vector>

#include "engine/backends/cairo/render_internal.h"
#include "engine/core/number_text.h"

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

// Whether Pango wrapped a line of the layout.
bool wraps(PangoLayout* layout) {
  for (GSList* line = pango_layout_get_lines_readonly(layout); line; line = line->next)
    if (!static_cast<PangoLayoutLine*>(line->data)->is_paragraph_start) return true;
  return false;
}

// Whether the layout's lines start where lines do.
bool startsLinesAt(PangoLayout* layout, const std::vector<BrokenLine>& lines) {
  std::size_t i = 0;
  for (GSList* line = pango_layout_get_lines_readonly(layout); line; line = line->next, ++i) {
    const int start = static_cast<PangoLayoutLine*>(line->data)->start_index;
    if (i >= lines.size() || static_cast<std::size_t>(start) != lines[i].begin) return false;
  }
  return i == lines.size();
}

// The text as Pango lays it out: a line feed at every wrap breakLines chose, the spaces before
// it kept, so that Pango, given no line wider than the wrap width, breaks nowhere else.
std::string withWraps(const std::string& text, const std::vector<BrokenLine>& lines) {
  std::string out;
  out.reserve(text.size() + lines.size());
  std::size_t copied = 0;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const std::size_t at = lines[i].begin;
    if (text.find('\n', lines[i - 1].end) < at) continue;  // a line feed of the text
    out.append(text, copied, at - copied);
    out += '\n';
    copied = at;
  }
  out.append(text, copied);
  return out;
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
  runLayout = pango_layout_new(context);
  PangoFontDescription* d = describe(runStyle);
  pango_layout_set_font_description(runLayout, d);
  pango_font_description_free(d);
}

TextEngine::Impl::~Impl() {
  clear();
  g_object_unref(runLayout);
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
    // Lines align within the wrap width.
    pango_layout_set_width(l, static_cast<int>(style.wrapWidth * PANGO_SCALE));
    pango_layout_set_wrap(l, PANGO_WRAP_WORD_CHAR);
    pango_layout_set_alignment(l, style.align == TextAlign::Center  ? PANGO_ALIGN_CENTER
                                  : style.align == TextAlign::Right ? PANGO_ALIGN_RIGHT
                                                                    : PANGO_ALIGN_LEFT);
    // A text whose paragraphs each fit the width is one line a paragraph, as breakLines has
    // it; any other is given the lines breakLines chose, unless Pango chose the same.
    if (wraps(l)) {
      const std::vector<BrokenLine> lines = breakLines(text, style, *this);
      if (!startsLinesAt(l, lines)) {
        const std::string laidOut = withWraps(text, lines);
        pango_layout_set_text(l, laidOut.data(), static_cast<int>(laidOut.size()));
      }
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

double TextEngine::Impl::advance(const std::string& run, const TextStyle& style) {
  if (run.empty()) return 0;
  if (style.font != runStyle.font || style.size != runStyle.size) {
    runStyle = style;
    PangoFontDescription* d = describe(style);
    pango_layout_set_font_description(runLayout, d);
    pango_font_description_free(d);
  }
  pango_layout_set_text(runLayout, run.data(), static_cast<int>(run.size()));
  PangoRectangle logical;
  pango_layout_get_extents(runLayout, nullptr, &logical);
  return static_cast<double>(logical.width) / PANGO_SCALE;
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
