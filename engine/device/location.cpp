/*
 * Turns location text into a setting and delivers location events to a single handler through the
 * event loop. Both sources post each event rather than call the handler directly, and the posted
 * task checks listening, owner and handler again when it runs. The fixed source builds events from
 * its stored setting, while the scripted one passes on what emit() is given.
 */
#include "engine/device/location.h"

#include <cmath>

#include "engine/core/number_text.h"

namespace engine {

namespace {

std::optional<double> parseNumber(std::string_view text) {
  while (!text.empty() && text.front() == ' ')
    text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ')
    text.remove_suffix(1);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  const auto value = parseDouble(text);
  // NaN must stop here: it compares false with everything, so the caller's range check would let
  // it through.
  if (!value || !std::isfinite(*value)) return std::nullopt;
  return value;
}

}  // namespace

std::optional<LocationSetting> parseLocationSetting(std::string_view text) {
  if (text == "none") return LocationSetting{};
  if (text == "error") return LocationSetting{LocationSetting::Kind::Error, 0, 0};
  // "48.5, 9" splits into "48.5" and " 9"; parseNumber drops the space.
  const auto comma = text.find(',');
  if (comma == std::string_view::npos) return std::nullopt;
  const auto lat = parseNumber(text.substr(0, comma));
  const auto lon = parseNumber(text.substr(comma + 1));
  if (!lat || !lon || std::abs(*lat) > 90 || std::abs(*lon) > 180) return std::nullopt;
  return LocationSetting{LocationSetting::Kind::Fixed, *lat, *lon};
}

FixedLocationSource::FixedLocationSource(EventLoop& loop, LocationSetting setting)
    : loop_(loop), setting_(setting) {}

void FixedLocationSource::start(LocationHandler handler, Token owner) {
  session_ = std::make_unique<Lifetime>();
  listening_ = true;
  ++starts_;
  handler_ = std::move(handler);
  owner_ = owner;
  report();
}

void FixedLocationSource::stop() {
  listening_ = false;
  session_ = std::make_unique<Lifetime>();
  handler_ = nullptr;
}

void FixedLocationSource::set(LocationSetting setting) {
  setting_ = setting;
  if (listening_) report();
}

void FixedLocationSource::report() {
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
        // Runs a copy because the handler may call stop() or start(), which replace handler_ while
        // it is still executing.
        LocationHandler handler = handler_;
        handler(event);
      },
      session_->token(), "location");
}

void ScriptedLocationSource::start(LocationHandler handler, Token owner) {
  ++starts_;
  listening_ = true;
  handler_ = std::move(handler);
  owner_ = owner;
}

void ScriptedLocationSource::stop() {
  ++stops_;
  listening_ = false;
  handler_ = nullptr;
}

void ScriptedLocationSource::emit(LocationEvent event) {
  // The token lasts as long as the source, not one listening, so an event emitted before a restart
  // goes to the new handler.
  loop_.post(
      [this, event = std::move(event)] {
        if (!listening_ || !owner_.alive() || !handler_) return;
        LocationHandler handler = handler_;
        handler(event);
      },
      lifetime_.token(), "location");
}

}  // namespace engine
