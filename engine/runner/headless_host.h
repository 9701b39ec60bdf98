#pragma once

#include <memory>
#include <string>

#include "engine/core/clock.h"
#include "engine/device/location.h"
#include "engine/host/desktop_host.h"
#include "engine/host/host.h"
#include "engine/net/switchable_http_client.h"

namespace engine {

// The flow runner's host: virtual time, the real network through curl (answers are taken
// only when the runner waits for them) behind a switch the flow can turn off, a location source
// the flow drives, and a URL opener that only logs. A null temp folder in the setup takes the
// per-user one.
class HeadlessHost {
 public:
  explicit HeadlessHost(DesktopHostSetup setup);

  Host& host() { return *host_; }
  VirtualClock& clock() { return *clock_; }
  FixedLocationSource& location() { return *location_; }
  SwitchableHttpClient& network() { return *network_; }

 private:
  VirtualClock* clock_ = nullptr;
  FixedLocationSource* location_ = nullptr;
  SwitchableHttpClient* network_ = nullptr;
  std::unique_ptr<Host> host_;
};

}  // namespace engine
