#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "engine/core/event_loop.h"
#include "engine/core/lifetime.h"

namespace engine {

// Either an error (errorCode not 0) or a position in degrees.
struct LocationEvent {
  int errorCode = 0;
  std::string errorMessage{};
  double latitude = 0;
  double longitude = 0;

  bool isError() const { return errorCode != 0; }
};

using LocationHandler = std::function<void(const LocationEvent&)>;

// Where positions come from. Events reach the handler on the event thread while the source is
// listening and the owner lives. start() while listening replaces the handler, so one listener
// receives each event once.
class LocationSource {
 public:
  virtual ~LocationSource() = default;
  virtual void start(LocationHandler handler, Token owner = {}) = 0;
  virtual void stop() = 0;
  virtual bool listening() const = 0;
};

// The desktop's location setting: no events at all, one error event, or a fixed position.
struct LocationSetting {
  enum class Kind { None, Error, Fixed };
  Kind kind = Kind::None;
  double latitude = 0;
  double longitude = 0;
};

// Reads "none", "error" or "<latitude>,<longitude>" (degrees, within range). Returns nothing for
// any other text.
std::optional<LocationSetting> parseLocationSetting(std::string_view text);

// Reports a setting: every start() reports it at the next pump (a Fixed position, or an Error
// event with error code 1, "location unavailable"; nothing for None), and set() while listening
// reports the new setting the same way. The desktop's --location and the flow runner's
// setLocation / locationError use it. Event thread only.
class FixedLocationSource final : public LocationSource {
 public:
  explicit FixedLocationSource(EventLoop& loop, LocationSetting setting = {});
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
  // Replaced on every start and stop, so reports of an earlier listening are dropped.
  std::unique_ptr<Lifetime> session_ = std::make_unique<Lifetime>();
  LocationHandler handler_;
  Token owner_;
};

// A source for tests: emit() delivers an event at the next pump, if the source is still
// listening then. Counts the starts and stops it was asked for.
class ScriptedLocationSource final : public LocationSource {
 public:
  explicit ScriptedLocationSource(EventLoop& loop) : loop_(loop) {}
  void start(LocationHandler handler, Token owner = {}) override;
  void stop() override;
  bool listening() const override { return listening_; }

  void emit(LocationEvent event);
  void emitPosition(double latitude, double longitude) {
    emit(LocationEvent{0, {}, latitude, longitude});
  }
  void emitError(int code, std::string message = "location error") {
    emit(LocationEvent{code, std::move(message), 0, 0});
  }
  int starts() const { return starts_; }
  int stops() const { return stops_; }

 private:
  EventLoop& loop_;
  bool listening_ = false;
  int starts_ = 0;
  int stops_ = 0;
  LocationHandler handler_;
  Token owner_;
  Lifetime lifetime_;
};

}  // namespace engine
