#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "engine/display/geometry.h"
#include "engine/render/stage_painter.h"

namespace engine {

class Stage;
class TextEngine;

// Pixels of the last frame: ARGB32, premultiplied, native-endian 32-bit words
// (the layout of SDL_PIXELFORMAT_ARGB8888), rows `stride` bytes apart.
struct PixelBuffer {
  int width = 0;
  int height = 0;
  int stride = 0;
  const std::uint8_t* data = nullptr;

  // The pixel at (x, y) as 0xAARRGGBB; 0 outside the buffer.
  std::uint32_t at(int x, int y) const;
};

// Draws a stage's tree (paintStage) into a Cairo image surface of the output size, texts with
// the Pango text engine the stage measures with. The window backend shows pixels(); the
// headless backend writes them to PNG. Event thread only.
class Renderer {
 public:
  Renderer(Stage& stage, TextEngine& text, int outputWidth, int outputHeight);
  ~Renderer();
  Renderer(const Renderer&) = delete;
  Renderer& operator=(const Renderer&) = delete;

  void resize(int outputWidth, int outputHeight);
  const Viewport& viewport() const { return viewport_; }

  // Colour of the content area behind everything; the bars are always black.
  void setBackground(Color c);

  // Draws when the stage is dirty (or the size changed). Returns whether it drew.
  bool renderIfDirty();
  // Draws now and clears the stage's dirty flag.
  void render();
  // The last frame drawn.
  PixelBuffer pixels() const;
  // Writes the last frame as PNG. Returns false (and logs) on failure.
  bool writePng(const std::string& path) const;

  // Pictures are kept scaled to the size they were drawn at, up to this many bytes in all;
  // past it the kept copies are dropped and made again as they are drawn. The copies of a
  // picture that neither the tree nor the image cache holds are dropped after each frame.
  // With off-thread decoding, a JPEG is decoded (at the size it is drawn) on a worker thread
  // and draws nothing, or its smaller pixels, until the result comes back through the event
  // loop; the stage is then marked dirty. Off (the default, for tests and the headless runner),
  // it is decoded while drawing. Turning it off drops the results still to come.
  void setDecodeOffThread(bool on);
  // Blocks until every off-thread decode asked for has posted its result to the event loop.
  void finishDecodes();
  // How many off-thread decodes were asked for.
  std::size_t offThreadDecodes() const;

  static constexpr std::size_t kMaxScaledPictureBytes = std::size_t{64} << 20;
  std::size_t scaledPictureBytes() const;

  struct Impl;

 private:
  Stage& stage_;
  Viewport viewport_;
  std::unique_ptr<Impl> impl_;
};

}  // namespace engine
