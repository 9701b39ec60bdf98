#pragma once

#include <memory>
#include <string>

#include "engine/core/event_loop.h"
#include "engine/core/lifetime.h"
#include "engine/device/location.h"

namespace engine {

// Positions from the browser's navigator.geolocation while listening. A refused permission,
// an unavailable position or a browser without geolocation is an error event (the browser's
// code: 1 refused, 2 unavailable, 3 timed out). Events reach the handler through the event loop
// while the source is listening and the owner lives. Event thread only; lives as long as the
// page.
class WebLocationSource final : public LocationSource {
 public:
  explicit WebLocationSource(EventLoop& loop) : loop_(loop) {}
  ~WebLocationSource() override;
  void start(LocationHandler handler, Token owner = {}) override;
  void stop() override;
  bool listening() const override { return listening_; }

  // From the page.
  void report(LocationEvent event);

 private:
  EventLoop& loop_;
  bool listening_ = false;
  LocationHandler handler_;
  Token owner_;
  // Replaced on every start and stop, so reports of an earlier listening are dropped.
  std::unique_ptr<Lifetime> session_ = std::make_unique<Lifetime>();
};

}  // namespace engine
