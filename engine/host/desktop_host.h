#pragma once

#include <memory>
#include <string>

#include "engine/backends/cairo/cairo_parts.h"
#include "engine/device/device_info.h"
#include "engine/device/location.h"
#include "engine/device/temp_dir.h"
#include "engine/host/host.h"

namespace engine {

// What the command line decides about a desktop host.
struct DesktopHostSetup {
  DeviceInfo device{};
  // Directory that app files such as "images/back.png" are relative to.
  std::string resourceRoot{};
  // Null: the per-user temporary folder.
  std::unique_ptr<TempDirectory> temp{};
  LocationSetting location{};
};

// The window's host: real time, the network through curl (polled on every frame), the
// location setting answered by a FixedLocationSource, URLs handed to xdg-open, texts and
// pictures through the Cairo backend's Pango text engine and image cache.
class WindowHost {
 public:
  explicit WindowHost(DesktopHostSetup setup);

  Host& host() { return *host_; }
  // The text engine the window draws with.
  TextEngine& text() { return *cairo_.text; }
  ImageCache& images() { return *cairo_.images; }

 private:
  CairoParts cairo_;
  std::unique_ptr<Host> host_;
};

}  // namespace engine
