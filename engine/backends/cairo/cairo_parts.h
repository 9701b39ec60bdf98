#pragma once

#include "engine/backends/cairo/image_cache.h"
#include "engine/backends/cairo/text_engine.h"

namespace engine {

struct HostParts;

// The Pango text engine and the image cache of a desktop or headless host, as their own types
// for the renderer; the Host made from the parts owns them.
struct CairoParts {
  TextEngine* text = nullptr;
  ImageCache* images = nullptr;
};

// Puts a new text engine and image cache into parts.
CairoParts supplyCairoParts(HostParts& parts);

}  // namespace engine
