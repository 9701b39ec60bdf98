/*
 * Paints the stage into one Cairo image surface kept between frames, and gives out its pixels or a
 * PNG of them. resize makes the surface and fits the viewport to it. render draws through a canvas
 * made for that frame, then clears the stage's dirty flag and sizeChanged, the two things
 * renderIfDirty tests. Scaled copies and off-thread decodes are left to the ScaledPictures that
 * lives in Impl.
 */
#include "engine/backends/cairo/renderer.h"

#include <algorithm>
#include <iostream>

#include "engine/backends/cairo/cairo_canvas.h"
#include "engine/backends/cairo/render_internal.h"
#include "engine/backends/cairo/scaled_pictures.h"
#include "engine/display/stage.h"

namespace engine {

static_assert(Renderer::kMaxScaledPictureBytes == ScaledPictures::kMaxBytes);

std::uint32_t PixelBuffer::at(int x, int y) const {
  if (!data || x < 0 || y < 0 || x >= width || y >= height) return 0;
  // stride counts bytes, not pixels: with a stride of 400, (2, 3) is read at byte 1208.
  return *reinterpret_cast<const std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride +
                                                 static_cast<std::ptrdiff_t>(x) * 4);
}

struct Renderer::Impl {
  explicit Impl(Stage& stage, TextEngine& engine) : text(engine), pictures(stage) {}
  ~Impl() {
    if (surface) cairo_surface_destroy(surface);
  }

  TextEngine& text;
  ScaledPictures pictures;
  cairo_surface_t* surface = nullptr;
  int width = 0, height = 0;
  Color background{1, 1, 1, 1};
  // Also set by setBackground, so that a new colour forces a frame on a clean stage.
  bool sizeChanged = true;
};

Renderer::Renderer(Stage& stage, TextEngine& text, int outputWidth, int outputHeight)
    : stage_(stage), impl_(std::make_unique<Impl>(stage, text)) {
  resize(outputWidth, outputHeight);
}

Renderer::~Renderer() = default;

void Renderer::resize(int outputWidth, int outputHeight) {
  outputWidth = std::max(outputWidth, 1);
  outputHeight = std::max(outputHeight, 1);
  // Compared after the clamp, so repeated calls with 0 x 0 keep the same 1 x 1 surface.
  if (impl_->surface && outputWidth == impl_->width && outputHeight == impl_->height) return;
  // A PixelBuffer taken earlier points into this surface and must not be read from here on.
  if (impl_->surface) cairo_surface_destroy(impl_->surface);
  impl_->surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, outputWidth, outputHeight);
  impl_->width = outputWidth;
  impl_->height = outputHeight;
  impl_->sizeChanged = true;
  viewport_ =
      Viewport::fit(stage_.contentWidth(), stage_.contentHeight(), outputWidth, outputHeight);
}

void Renderer::setBackground(Color c) {
  impl_->background = c;
  impl_->sizeChanged = true;
}

bool Renderer::renderIfDirty() {
  if (!stage_.dirty() && !impl_->sizeChanged) return false;
  render();
  return true;
}

void Renderer::render() {
  cairo_t* cr = cairo_create(impl_->surface);
  {
    // The inner block ends the canvas before the cairo_t it draws on is destroyed.
    CairoCanvas canvas(cr, impl_->text, impl_->pictures);
    paintStage(stage_, canvas, viewport_, impl_->width, impl_->height, impl_->background);
  }
  cairo_destroy(cr);
  impl_->pictures.dropUnheld();
  // Completes pending drawing before pixels() exposes the memory directly.
  cairo_surface_flush(impl_->surface);
  stage_.clearDirty();
  impl_->sizeChanged = false;
}

// Nothing is copied: the next render overwrites what data points to.
PixelBuffer Renderer::pixels() const {
  cairo_surface_t* s = impl_->surface;
  return PixelBuffer{cairo_image_surface_get_width(s), cairo_image_surface_get_height(s),
                     cairo_image_surface_get_stride(s), cairo_image_surface_get_data(s)};
}

void Renderer::setDecodeOffThread(bool on) {
  impl_->pictures.setDecodeOffThread(on);
}

void Renderer::finishDecodes() {
  impl_->pictures.finishDecodes();
}

std::size_t Renderer::offThreadDecodes() const {
  return impl_->pictures.offThreadDecodes();
}

std::size_t Renderer::scaledPictureBytes() const {
  return impl_->pictures.bytes();
}

bool Renderer::writePng(const std::string& path) const {
  const cairo_status_t st = cairo_surface_write_to_png(impl_->surface, path.c_str());
  if (st != CAIRO_STATUS_SUCCESS) {
    std::cerr << "engine: cannot write " << path << ": " << cairo_status_to_string(st) << '\n';
    return false;
  }
  return true;
}

}  // namespace engine
