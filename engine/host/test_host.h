#pragma once

#include <memory>
#include <string>

#include "engine/backends/cairo/cairo_parts.h"
#include "engine/core/clock.h"
#include "engine/device/location.h"
#include "engine/host/host.h"
#include "engine/net/scripted_transport.h"

namespace engine {

struct TestHostOptions {
  // Directory that app files such as "images/back.png" are relative to.
  std::string resourceRoot;
  DeviceInfo device{"test-device", Platform::Android, Hardware::Device, "1", "1.0.0"};
};

// A host for tests and screenshots: virtual time, a scripted backend, a scripted location
// source and a headless URL opener, with a temporary directory of its own; texts and pictures
// through the Cairo backend's Pango text engine and image cache.
class TestHost {
 public:
  explicit TestHost(TestHostOptions options = {});

  Host& host() { return *host_; }
  VirtualClock& clock() { return *clock_; }
  ScriptedTransport& http() { return *http_; }
  ScriptedLocationSource& location() { return *location_; }
  TextEngine& text() { return *cairo_.text; }
  ImageCache& images() { return *cairo_.images; }
  EventLoop& loop() { return host_->loop(); }
  Stage& stage() { return host_->stage(); }
  TouchDispatcher& touch() { return host_->touch(); }

  // Moves virtual time on by ms, running timers, answers and frames on the way.
  void advance(TimeMs ms) { host_->loop().advance(*clock_, ms); }

 private:
  VirtualClock* clock_ = nullptr;
  ScriptedTransport* http_ = nullptr;
  ScriptedLocationSource* location_ = nullptr;
  CairoParts cairo_;
  std::unique_ptr<Host> host_;
};

}  // namespace engine
