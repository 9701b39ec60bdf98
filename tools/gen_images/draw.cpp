/*
 * Renders one entry of the image list into a cairo surface in memory. draw_image creates the
 * surface and picks a drawing routine by the entry's kind; the routines share one cairo context
 * and take their measures from the entry's size, nearly all as fractions, so a picture keeps its
 * proportions at other sizes. Glyphs are shaped by Pango from an icon font, and this is the step
 * that reports errors as text. Other failures stay in the context's status, which draw_image reads
 * once at the end.
 */
#include "tools/gen_images/draw.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace qinghe::gen_images {
namespace {

constexpr const char* kIconFamily = "Material Icons";
constexpr double kPi = std::numbers::pi;

struct ContextDeleter {
  void operator()(cairo_t* cr) const { cairo_destroy(cr); }
};
using ContextPtr = std::unique_ptr<cairo_t, ContextDeleter>;

// cairo keeps its own reference to a pattern set as source, so a routine may release its pattern
// while the context still holds it.
struct PatternDeleter {
  void operator()(cairo_pattern_t* pattern) const { cairo_pattern_destroy(pattern); }
};
using PatternPtr = std::unique_ptr<cairo_pattern_t, PatternDeleter>;

template <typename T>
struct GObjectDeleter {
  // Gives back the one reference that the creating call handed over.
  void operator()(T* object) const { g_object_unref(object); }
};

void set_colour(cairo_t* cr, Colour c, double alpha = 1.0) {
  // Channels go from 0..255 to 0..1, and alpha scales the colour's own: 128 with a factor of 0.5
  // gives about 0.25.
  cairo_set_source_rgba(cr, c.r / 255.0, c.g / 255.0, c.b / 255.0, c.a / 255.0 * alpha);
}

void add_stop(cairo_pattern_t* pattern, double offset, Colour c, double alpha = 1.0) {
  cairo_pattern_add_color_stop_rgba(pattern, offset, c.r / 255.0, c.g / 255.0, c.b / 255.0,
                                    c.a / 255.0 * alpha);
}

constexpr Colour kWhite{255, 255, 255, 255};

// Draws the glyph `name` of the icon font at `size` pixels, its em box centred on (cx, cy).
// Returns an error text, empty on success.
std::string draw_glyph(cairo_t* cr, const std::string& name, double cx, double cy, double size,
                       Colour colour) {
  std::unique_ptr<PangoLayout, GObjectDeleter<PangoLayout>> layout(pango_cairo_create_layout(cr));
  // Unhinted grey antialiasing: the outlines land where the geometry says, on any screen.
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  // Pango copies the options, so they can be destroyed right after.
  pango_cairo_context_set_font_options(pango_layout_get_context(layout.get()), options);
  cairo_font_options_destroy(options);
  // The layout was made before its context changed and has to be told, or it could go on with the
  // old settings.
  pango_layout_context_changed(layout.get());

  PangoFontDescription* description = pango_font_description_new();
  pango_font_description_set_family(description, kIconFamily);
  // An absolute size is in Pango units per pixel and ignores the screen resolution: 96 pixels are
  // 96 * 1024 units.
  pango_font_description_set_absolute_size(description, size * PANGO_SCALE);
  pango_layout_set_font_description(layout.get(), description);
  pango_font_description_free(description);
  // The text is the icon's name, such as arrow_back, which the font replaces by a single picture
  // through a ligature.
  pango_layout_set_text(layout.get(), name.c_str(), -1);

  if (pango_layout_get_unknown_glyphs_count(layout.get()) != 0 ||
      pango_layout_get_line_count(layout.get()) != 1) {
    return "glyph '" + name + "' is not in the font";
  }
  PangoLayoutLine* line = pango_layout_get_line_readonly(layout.get(), 0);
  // Pango splits a line into runs where the font or script changes, so a second run means that the
  // name was not shaped as a whole.
  if (line->runs == nullptr || line->runs->next != nullptr) {
    return "glyph '" + name + "' does not shape as one run";
  }
  const auto* run = static_cast<PangoGlyphItem*>(line->runs->data);
  // A name the font does not know stays spelled out, with several glyphs in the run.
  if (run->glyphs->num_glyphs != 1) {
    return "'" + name + "' is no ligature of the icon font";
  }
  // Pango silently takes another font if the wanted one is absent, so the family really used is
  // looked up. The family text belongs to the description and must be compared before that is
  // freed.
  PangoFontDescription* used = pango_font_describe(run->item->analysis.font);
  const char* family = pango_font_description_get_family(used);
  const bool right_font = family != nullptr && std::strcmp(family, kIconFamily) == 0;
  pango_font_description_free(used);
  if (!right_font) return "the font \"Material Icons\" is not installed";

  PangoRectangle ink;
  PangoRectangle logical;
  pango_layout_get_extents(layout.get(), &ink, &logical);
  // The position is the top left corner of the layout. Its logical box, in Pango units, is
  // centred: a box 96 pixels wide around cx = 48 starts at x = 0.
  const double x = cx - (logical.x + logical.width / 2.0) / PANGO_SCALE;
  const double y = cy - (logical.y + logical.height / 2.0) / PANGO_SCALE;
  cairo_save(cr);
  cairo_move_to(cr, x, y);
  set_colour(cr, colour);
  pango_cairo_show_layout(cr, layout.get());
  cairo_restore(cr);
  return {};
}

// Splits the width evenly among the glyphs. A sheet of 192 by 96 with two glyphs has frames of 96
// with centres at x = 48 and 144. It needs either one colour or one per glyph, and stops at the
// first glyph that fails.
std::string draw_glyph_sheet(cairo_t* cr, const ImageSpec& spec) {
  const int frames = static_cast<int>(spec.glyphs.size());
  const double frame_width = static_cast<double>(spec.width) / frames;
  for (int i = 0; i < frames; ++i) {
    const Colour colour = spec.colours[spec.colours.size() == 1 ? 0 : i];
    const double size = std::min(frame_width, static_cast<double>(spec.height));
    std::string error =
        draw_glyph(cr, spec.glyphs[i], frame_width * (i + 0.5), spec.height / 2.0, size, colour);
    if (!error.empty()) return error;
  }
  return {};
}

void fill_circle(cairo_t* cr, double cx, double cy, double radius) {
  // Without a new sub-path, the arc would be joined by a line to any current point left from
  // earlier drawing.
  cairo_new_sub_path(cr);
  cairo_arc(cr, cx, cy, radius, 0, 2 * kPi);
  cairo_fill(cr);
}

// A floating round button: a soft shadow below a disc of the colour.
void draw_button(cairo_t* cr, const ImageSpec& spec) {
  const double side = std::min(spec.width, spec.height);
  const double cx = spec.width / 2.0;
  // The disc sits slightly high to leave room for the shadow. With a side of 100 it has centre 48
  // and radius 42; the widest shadow ring has centre 51.5 and radius 48.4 and ends at 99.9, just
  // inside the picture.
  const double cy = spec.height / 2.0 - side * 0.02;
  const double radius = side * 0.42;
  constexpr int kShadowRings = 8;
  // The rings overlap, so their faint blacks add up to about 0.25 where all eight lie on each
  // other and fade outwards where fewer do.
  for (int i = kShadowRings; i >= 1; --i) {
    cairo_set_source_rgba(cr, 0, 0, 0, 0.035);
    fill_circle(cr, cx, cy + side * 0.035, radius + side * 0.008 * i);
  }
  set_colour(cr, spec.colours[0]);
  fill_circle(cr, cx, cy, radius);
  // A faint highlight on the upper half gives the disc some depth.
  PatternPtr shine(cairo_pattern_create_linear(0, cy - radius, 0, cy + radius));
  // The white is gone at the middle, and the last stop carries on as clear over the lower half.
  add_stop(shine.get(), 0, kWhite, 0.18);
  add_stop(shine.get(), 0.5, kWhite, 0.0);
  cairo_set_source(cr, shine.get());
  fill_circle(cr, cx, cy, radius);
}

// An open arc of 300 degrees whose opacity rises from its tail to its round head. The head
// leads when the picture turns anticlockwise.
void draw_spinner(cairo_t* cr, const ImageSpec& spec) {
  const double side = std::min(spec.width, spec.height);
  const double cx = spec.width / 2.0;
  const double cy = spec.height / 2.0;
  const double line_width = side * 0.12;
  // Half the line width and a small margin are taken off, so the stroke stays inside: with a side
  // of 100 the line is 12, the radius 40 and the outer edge at 46.
  const double radius = side / 2.0 - line_width / 2.0 - side * 0.04;
  // Angles grow clockwise because y points down. The arc runs from -90 to 210 degrees and leaves a
  // gap of 60 degrees before the head.
  const double head = -kPi / 2;              // at the top
  const double sweep = 300.0 / 180.0 * kPi;  // from the head clockwise to the tail
  const double tail = head + sweep;

  // The arc goes into a temporary layer whose opacity alone matters later, hence plain black.
  // Popping the group also restores the line width and cap.
  cairo_push_group(cr);
  cairo_set_source_rgb(cr, 0, 0, 0);
  cairo_set_line_width(cr, line_width);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_arc(cr, cx, cy, radius, head, tail);
  cairo_stroke(cr);
  PatternPtr arc_mask(cairo_pop_group(cr));

  // A conic ramp built from thin sectors: opaque at the head and just before it, fading to
  // clear at the tail.
  PatternPtr ramp(cairo_pattern_create_mesh());
  // The sectors reach well past the arc, so their straight outer edges never cut into it.
  const double outer = side;
  constexpr int kSectors = 120;
  const Colour c = spec.colours[0];
  const auto alpha_at = [&](double angle) {
    // At three o'clock, 90 of the 300 degrees are passed, so t is 0.3 and the alpha 0.7.
    const double t = (angle - head) / sweep;  // 0 at the head, 1 at the tail
    return t <= 0 ? 1.0 : std::max(0.0, 1.0 - t);
  };
  // The ramp starts 30 degrees before the head; the cap reaches back less than 9. One full turn
  // then ends in the gap, where the alpha is already 0.
  const double start = head - kPi / 6;  // covers the head's round cap
  const double step = 2 * kPi / kSectors;
  for (int i = 0; i < kSectors; ++i) {
    const double a0 = start + step * i;
    const double a1 = a0 + step;
    // Each patch is a triangle written as four corners, with the first and last both at the
    // centre. Corners 0 and 1 take the alpha of the first edge, 2 and 3 that of the second, so
    // opacity changes with the angle and not with the distance.
    cairo_mesh_pattern_begin_patch(ramp.get());
    cairo_mesh_pattern_move_to(ramp.get(), cx, cy);
    cairo_mesh_pattern_line_to(ramp.get(), cx + outer * std::cos(a0), cy + outer * std::sin(a0));
    cairo_mesh_pattern_line_to(ramp.get(), cx + outer * std::cos(a1), cy + outer * std::sin(a1));
    cairo_mesh_pattern_line_to(ramp.get(), cx, cy);
    const double alpha0 = alpha_at(a0);
    const double alpha1 = alpha_at(a1);
    const double r = c.r / 255.0, g = c.g / 255.0, b = c.b / 255.0;
    cairo_mesh_pattern_set_corner_color_rgba(ramp.get(), 0, r, g, b, alpha0);
    cairo_mesh_pattern_set_corner_color_rgba(ramp.get(), 1, r, g, b, alpha0);
    cairo_mesh_pattern_set_corner_color_rgba(ramp.get(), 2, r, g, b, alpha1);
    cairo_mesh_pattern_set_corner_color_rgba(ramp.get(), 3, r, g, b, alpha1);
    cairo_mesh_pattern_end_patch(ramp.get());
  }
  cairo_set_source(cr, ramp.get());
  // Paints the coloured ramp only where the arc was drawn.
  cairo_mask(cr, arc_mask.get());
}

void rounded_rectangle(cairo_t* cr, double x, double y, double w, double h, double r) {
  // Goes clockwise from the top right corner; cairo joins the arcs with straight lines and
  // close_path adds the top edge. It only builds the path, so the caller fills it. r must not
  // exceed half the shorter side, or the corners would overlap.
  cairo_new_sub_path(cr);
  cairo_arc(cr, x + w - r, y + r, r, -kPi / 2, 0);
  cairo_arc(cr, x + w - r, y + h - r, r, 0, kPi / 2);
  cairo_arc(cr, x + r, y + h - r, r, kPi / 2, kPi);
  cairo_arc(cr, x + r, y + r, r, kPi, 3 * kPi / 2);
  cairo_close_path(cr);
}

// A white rounded panel with a light shadow on the background colour; stacked cards leave a
// gap of two vertical margins between panels.
void draw_card(cairo_t* cr, const ImageSpec& spec) {
  const double w = spec.width;
  const double h = spec.height;
  set_colour(cr, spec.colours[0]);
  cairo_paint(cr);
  // For 800 by 400 this gives margins of 10 and 10, a radius of 12 and a panel of 780 by 380.
  const double margin_x = w * 0.0125;
  const double margin_y = h * 0.025;
  const double radius = h * 0.03;
  const double panel_w = w - 2 * margin_x;
  const double panel_h = h - 2 * margin_y;
  // The two shadows are moved down by 3 and 1 pixels at any size. Below the panel this leaves one
  // row with both of them and two fainter rows; the panel is drawn last and hides the rest.
  cairo_set_source_rgba(cr, 0, 0, 0, 0.06);
  rounded_rectangle(cr, margin_x, margin_y + 3, panel_w, panel_h, radius);
  cairo_fill(cr);
  cairo_set_source_rgba(cr, 0, 0, 0, 0.08);
  rounded_rectangle(cr, margin_x, margin_y + 1, panel_w, panel_h, radius);
  cairo_fill(cr);
  set_colour(cr, kWhite);
  rounded_rectangle(cr, margin_x, margin_y, panel_w, panel_h, radius);
  cairo_fill(cr);
}

// A hill line across the picture: starts at height y0 on the left, ends at y3 on the right,
// and the area below it is filled.
void fill_hill(cairo_t* cr, double w, double h, double y0, double y1, double y2, double y3,
               Colour colour) {
  // Heights are fractions from the top, so a smaller value is a higher hill. y1 and y2 pull the
  // curve without lying on it.
  cairo_move_to(cr, 0, h * y0);
  cairo_curve_to(cr, w * 0.3, h * y1, w * 0.65, h * y2, w, h * y3);
  cairo_line_to(cr, w, h);
  cairo_line_to(cr, 0, h);
  cairo_close_path(cr);
  set_colour(cr, colour);
  cairo_fill(cr);
}

// Green hills under a pale sky with a low sun; opaque, the side menu's header picture.
void draw_landscape(cairo_t* cr, const ImageSpec& spec) {
  // Paints from back to front: sky, glow, sun, then hills from far to near. Each layer covers the
  // ones before, so the order cannot change.
  const double w = spec.width;
  const double h = spec.height;
  PatternPtr sky(cairo_pattern_create_linear(0, 0, 0, h));
  add_stop(sky.get(), 0, Colour{0xBF, 0xE1, 0xF0, 255});
  add_stop(sky.get(), 0.7, Colour{0xF3, 0xF9, 0xE6, 255});
  cairo_set_source(cr, sky.get());
  cairo_paint(cr);

  const double sun_x = w * 0.78, sun_y = h * 0.3, sun_r = h * 0.11;
  // The fade runs from the sun's rim to three times its radius. Beyond that the last stop is
  // clear, so painting the whole picture changes nothing there.
  PatternPtr glow(cairo_pattern_create_radial(sun_x, sun_y, sun_r, sun_x, sun_y, sun_r * 3));
  add_stop(glow.get(), 0, Colour{0xFF, 0xF6, 0xD0, 255}, 0.8);
  add_stop(glow.get(), 1, Colour{0xFF, 0xF6, 0xD0, 255}, 0.0);
  cairo_set_source(cr, glow.get());
  cairo_paint(cr);
  set_colour(cr, Colour{0xFF, 0xF1, 0xB8, 255});
  fill_circle(cr, sun_x, sun_y, sun_r);

  const Colour green = spec.colours[0];
  // Darkens for factors below 1: a channel of 108 at 0.8 gives 86. The clamp keeps a factor above
  // 1 from overflowing the byte.
  const auto shade = [&](double factor) {
    const auto scale = [&](std::uint8_t v) {
      return static_cast<std::uint8_t>(std::clamp(v * factor, 0.0, 255.0));
    };
    return Colour{scale(green.r), scale(green.g), scale(green.b), 255};
  };
  // Moves each channel towards white: 108 at 0.6 gives 108 + 147 * 0.6, rounded to 196.
  const auto tint = [&](double amount) {
    const auto mix = [&](std::uint8_t v) {
      return static_cast<std::uint8_t>(std::lround(v + (255 - v) * amount));
    };
    return Colour{mix(green.r), mix(green.g), mix(green.b), 255};
  };
  // Each hill fills down to the bottom edge, so the paler, farther ones must come first, or they
  // would cover the nearer ones.
  fill_hill(cr, w, h, 0.58, 0.40, 0.62, 0.50, tint(0.6));
  fill_hill(cr, w, h, 0.70, 0.55, 0.80, 0.60, tint(0.35));
  fill_hill(cr, w, h, 0.82, 0.70, 0.78, 0.74, green);
  fill_hill(cr, w, h, 0.95, 0.86, 0.98, 0.88, shade(0.8));
}

// Draws a leaf whose base is at the origin and whose tip is at (length, 0).
void draw_leaf(cairo_t* cr, double length, Colour colour) {
  // This sets the control points, not the outline itself: for a length of 100 they lie 45 and 36
  // from the axis, while the leaf swells to about 30. The second curve mirrors the first.
  const double half = length * 0.36;
  cairo_move_to(cr, 0, 0);
  cairo_curve_to(cr, length * 0.2, -half * 1.25, length * 0.72, -half * 1.0, length, 0);
  cairo_curve_to(cr, length * 0.72, half * 1.0, length * 0.2, half * 1.25, 0, 0);
  cairo_close_path(cr);
  set_colour(cr, colour);
  cairo_fill(cr);

  const Colour vein{0xE6, 0xF3, 0xD2, 255};
  set_colour(cr, vein, 0.9);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_width(cr, length * 0.035);
  cairo_move_to(cr, length * 0.04, 0);
  cairo_curve_to(cr, length * 0.35, -length * 0.02, length * 0.65, -length * 0.01, length * 0.9, 0);
  cairo_stroke(cr);
  cairo_set_line_width(cr, length * 0.022);
  for (double at : {0.25, 0.45, 0.65}) {
    // Side veins get shorter towards the tip: for a length of 100 they reach 17 to each side at
    // the first pair and 12.2 at the last.
    const double reach = length * (0.2 - at * 0.12);
    for (double side : {-1.0, 1.0}) {
      cairo_move_to(cr, length * at, 0);
      cairo_line_to(cr, length * at + reach * 0.9, side * reach);
      cairo_stroke(cr);
    }
  }
}

// A green leaf with a short stem on a light ground, filling the whole square.
void draw_app_icon(cairo_t* cr, const ImageSpec& spec) {
  const double w = spec.width;
  const double h = spec.height;
  PatternPtr ground(cairo_pattern_create_linear(0, 0, 0, h));
  add_stop(ground.get(), 0, Colour{0xF8, 0xFC, 0xF1, 255});
  add_stop(ground.get(), 1, Colour{0xE2, 0xF0, 0xCC, 255});
  cairo_set_source(cr, ground.get());
  cairo_paint(cr);

  const double side = std::min(w, h);
  const Colour green = spec.colours[0];
  const Colour stem{static_cast<std::uint8_t>(green.r * 0.75),
                    static_cast<std::uint8_t>(green.g * 0.75),
                    static_cast<std::uint8_t>(green.b * 0.75), 255};
  cairo_save(cr);
  // The origin moves to the lower left and the x axis turns to point up and right. In a square the
  // leaf then runs from (0.26, 0.74) to about (0.755, 0.245), evenly placed around the centre.
  cairo_translate(cr, w * 0.26, h * 0.74);
  cairo_rotate(cr, -kPi / 4);
  set_colour(cr, stem);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_width(cr, side * 0.045);
  // The stem comes from behind the origin and ends on it, where the leaf, drawn afterwards, covers
  // the joint.
  cairo_move_to(cr, -side * 0.12, side * 0.03);
  cairo_curve_to(cr, -side * 0.07, side * 0.02, -side * 0.03, 0, 0, 0);
  cairo_stroke(cr);
  draw_leaf(cr, side * 0.7, green);
  cairo_restore(cr);
}

}  // namespace

// Returns either a finished surface and an empty error, or no surface and a reason. The spec must
// already be valid: the first colour is read for most kinds, the first glyph for the glyph kinds
// and the placeholder, and the background for the placeholder, all without a check here.
Drawing draw_image(const ImageSpec& spec) {
  SurfacePtr surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, spec.width, spec.height));
  // cairo gives back a surface in an error state, not null, when the size or memory does not allow
  // one, so the status must be asked. A new surface is fully clear, and what a routine leaves
  // unpainted stays transparent.
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) {
    return {nullptr, "cannot create a surface"};
  }
  ContextPtr context(cairo_create(surface.get()));
  cairo_t* cr = context.get();
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_GOOD);
  const double side = std::min(spec.width, spec.height);
  const double cx = spec.width / 2.0;
  const double cy = spec.height / 2.0;
  std::string error;
  switch (spec.kind) {
    case Kind::Glyph:
      error = draw_glyph(cr, spec.glyphs[0], cx, cy, side, spec.colours[0]);
      break;
    case Kind::GlyphSheet:
      error = draw_glyph_sheet(cr, spec);
      break;
    case Kind::GlyphDisc:
      set_colour(cr, spec.colours[0]);
      fill_circle(cr, cx, cy, side * 0.47);
      // The glyph's box of 0.55 has a diagonal of about 0.78 of the side and so fits in the disc,
      // which is 0.94 across.
      error = draw_glyph(cr, spec.glyphs[0], cx, cy, side * 0.55, kWhite);
      break;
    case Kind::Button:
      draw_button(cr, spec);
      break;
    case Kind::Disc:
      set_colour(cr, spec.colours[0]);
      fill_circle(cr, cx, cy, side / 2.0);
      break;
    case Kind::Spinner:
      draw_spinner(cr, spec);
      break;
    case Kind::Card:
      draw_card(cr, spec);
      break;
    case Kind::Landscape:
      draw_landscape(cr, spec);
      break;
    case Kind::Placeholder:
      set_colour(cr, *spec.background);
      cairo_paint(cr);
      error = draw_glyph(cr, spec.glyphs[0], cx, cy, side * 0.45, spec.colours[0]);
      break;
    case Kind::AppIcon:
      draw_app_icon(cr, spec);
      break;
  }
  // A cairo context keeps its first error and ignores further drawing, so one look at the end
  // covers all the calls above. A glyph error, being more exact, takes precedence.
  if (error.empty() && cairo_status(cr) != CAIRO_STATUS_SUCCESS) {
    error = cairo_status_to_string(cairo_status(cr));
  }
  // The context goes only after its status was read; this also drops its hold on the surface
  // before that is handed over.
  context.reset();
  if (!error.empty()) return {nullptr, spec.path + ": " + error};
  // Completes any pending drawing, which cairo requires before the pixels are read directly.
  cairo_surface_flush(surface.get());
  return {std::move(surface), {}};
}

}  // namespace qinghe::gen_images
