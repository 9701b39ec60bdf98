/*
 * Passes the browser's positions to one handler: start() has the page watch, the page answers
 * through qinghe_web_position, and report() posts the event to the loop. Replacing session_ kills
 * the tokens held by events still waiting there.
 */
#include "engine/backends/web/web_location.h"

#include <emscripten.h>

namespace engine {

EM_JS(void, qinghe_js_watch_position, (void* owner), { Module.qh.watchPosition(owner); });
EM_JS(void, qinghe_js_stop_position, (), { Module.qh.stopPosition(); });

WebLocationSource::~WebLocationSource() {
  // The page holds this object as a plain pointer, so the watch must end with it.
  if (listening_) qinghe_js_stop_position();
}

void WebLocationSource::start(LocationHandler handler, Token owner) {
  handler_ = std::move(handler);
  owner_ = owner;
  session_ = std::make_unique<Lifetime>();
  listening_ = true;
  qinghe_js_watch_position(this);
}

void WebLocationSource::stop() {
  if (listening_) qinghe_js_stop_position();
  listening_ = false;
  session_ = std::make_unique<Lifetime>();
}

void WebLocationSource::report(LocationEvent event) {
  if (!listening_) return;
  loop_.post(
      [this, session = session_->token(), owner = owner_, event = std::move(event)] {
        // The session goes first: its token is dead once the source is destroyed, and the later
        // checks read members.
        if (!session.alive() || !owner.alive() || !listening_ || !handler_) return;
        handler_(event);
      },
      owner_, "location");
}

}  // namespace engine

extern "C" EMSCRIPTEN_KEEPALIVE void qinghe_web_position(engine::WebLocationSource* source, int ok,
                                                         double latitude, double longitude,
                                                         int code, const char* message) {
  engine::LocationEvent event;
  if (ok) {
    event.latitude = latitude;
    event.longitude = longitude;
  } else {
    // A failure that brings no code is reported as 2, unavailable.
    event.errorCode = code != 0 ? code : 2;
    event.errorMessage = message ? message : "location unavailable";
  }
  source->report(std::move(event));
}
