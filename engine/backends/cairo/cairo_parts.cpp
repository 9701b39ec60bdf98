/*
 * Makes a text engine and an image cache, moves their ownership into parts and returns plain
 * pointers taken before the moves.
 */
#include "engine/backends/cairo/cairo_parts.h"

#include <memory>

#include "engine/host/host.h"

namespace engine {

CairoParts supplyCairoParts(HostParts& parts) {
  auto text = std::make_unique<TextEngine>();
  auto images = std::make_unique<ImageCache>();
  const CairoParts made{text.get(), images.get()};
  parts.text = std::move(text);
  parts.images = std::move(images);
  return made;
}

}  // namespace engine
