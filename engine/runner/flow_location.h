#pragma once

#include <memory>

#include "engine/core/event_loop.h"
#include "engine/core/lifetime.h"
#include "engine/device/location.h"

namespace engine {

// The flow runner's location source. It holds a setting (none, an error or a position) that
// the flow changes with setLocation and locationError. Every start() reports the setting at
// the next pump, and a change while listening reports the new setting at once (at the next
// pump). None reports nothing. Event thread only.
class FlowLocationSource final : public LocationSource {
 public:
  FlowLocationSource(EventLoop& loop, LocationSetting initial = {});
  void start(LocationHandler handler, Token owner = {}) override;
  void stop() override;
  bool listening() const override { return listening_; }

  void set(LocationSetting setting);
  void setPosition(double latitude, double longitude) {
    set(LocationSetting{LocationSetting::Kind::Fixed, latitude, longitude});
  }
  void setError() { set(LocationSetting{LocationSetting::Kind::Error, 0, 0}); }
  const LocationSetting& setting() const { return setting_; }
  int starts() const { return starts_; }

 private:
  void report();

  EventLoop& loop_;
  LocationSetting setting_;
  bool listening_ = false;
  int starts_ = 0;
  LocationHandler handler_;
  Token owner_;
  // Replaced on every start and stop, so reports of an earlier listening are dropped.
  std::unique_ptr<Lifetime> session_ = std::make_unique<Lifetime>();
};

}  // namespace engine
