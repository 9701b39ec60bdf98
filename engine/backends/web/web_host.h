#pragma once

#include <string>

#include "engine/host/host.h"

namespace engine {

class WebImageSource;
class WebTextEngine;

// The browser's host parts and the pieces of them the page draws with.
struct WebHostParts {
  HostParts parts;
  // Owned by parts (and then by the host).
  WebTextEngine* text = nullptr;
  WebImageSource* images = nullptr;
};

// The page's host: real time, fetch, the browser's position, URLs opened by the browser,
// the Web Share API where the browser has it, the browser's device id and platform, the app's
// pictures at resourceRoot in the page's file system and a temporary folder there.
WebHostParts makeWebHostParts(std::string appVersion, std::string resourceRoot);

}  // namespace engine
