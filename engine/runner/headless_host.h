#pragma once

#include <memory>
#include <string>

#include "engine/backends/cairo/cairo_parts.h"
#include "engine/core/clock.h"
#include "engine/device/location.h"
#include "engine/host/desktop_host.h"
#include "engine/host/host.h"
#include "engine/net/switchable_http_client.h"

namespace engine {

// The flow runner's host: virtual time, the real network through curl (answers are taken
// only when the runner waits for them) behind a switch the flow can turn off, a location source
// the flow drives, a URL opener that only logs, and the Cairo backend's text engine and image
// cache. A null temp folder in the setup takes the per-user one.
class HeadlessHost {
 public:
  explicit HeadlessHost(DesktopHostSetup setup);

  Host& host() { return *host_; }
  VirtualClock& clock() { return *clock_; }
  FixedLocationSource& location() { return *location_; }
  SwitchableHttpClient& network() { return *network_; }
  TextEngine& text() { return *cairo_.text; }
  ImageCache& images() { return *cairo_.images; }

 private:
  VirtualClock* clock_ = nullptr;
  FixedLocationSource* location_ = nullptr;
  SwitchableHttpClient* network_ = nullptr;
  CairoParts cairo_;
  std::unique_ptr<Host> host_;
};

}  // namespace engine
