/*
 * Holds the current location setting and reports it to one registered handler. Nothing is
 * delivered directly: report() fills an event and posts it to the loop under the session's token,
 * and the posted call checks again that someone still listens.
 */
#include "engine/runner/flow_location.h"

#include <utility>

namespace engine {

FlowLocationSource::FlowLocationSource(EventLoop& loop, LocationSetting initial)
    : loop_(loop), setting_(initial) {}

void FlowLocationSource::start(LocationHandler handler, Token owner) {
  session_ = std::make_unique<Lifetime>();
  listening_ = true;
  ++starts_;
  handler_ = std::move(handler);
  owner_ = owner;
  report();
}

void FlowLocationSource::stop() {
  listening_ = false;
  session_ = std::make_unique<Lifetime>();
  handler_ = nullptr;
}

void FlowLocationSource::set(LocationSetting setting) {
  setting_ = setting;
  if (listening_) report();
}

void FlowLocationSource::report() {
  if (setting_.kind == LocationSetting::Kind::None) return;
  LocationEvent event;
  if (setting_.kind == LocationSetting::Kind::Error) {
    event.errorCode = 1;
    event.errorMessage = "location unavailable";
  } else {
    event.latitude = setting_.latitude;
    event.longitude = setting_.longitude;
  }
  loop_.post(
      [this, event] {
        if (!listening_ || !owner_.alive() || !handler_) return;
        // The copy keeps the function alive while it runs, because a handler may call stop() or
        // start(), which replace handler_.
        LocationHandler handler = handler_;
        handler(event);
      },
      session_->token(), "location");
}

}  // namespace engine
