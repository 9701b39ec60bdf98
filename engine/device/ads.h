#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "engine/core/event_loop.h"
#include "engine/core/lifetime.h"
#include "engine/device/platform_log.h"

namespace engine {

enum class AdKind { Banner, Interstitial };

// "banner" or "interstitial".
std::string_view adKindName(AdKind kind);

struct AdEvent {
  bool isError = false;
  std::string message{};
};

using AdListener = std::function<void(const AdEvent&)>;

// The advertising layer. The listener runs on the event thread while its owner lives.
class Ads {
 public:
  virtual ~Ads() = default;
  virtual void init(std::string adUnit, AdListener listener, Token owner = {}) = 0;
  // Shows an ad at the bottom left of the visible area.
  virtual void show(AdKind kind) = 0;
  // Hides the ad that is shown, if any.
  virtual void hide() = 0;
};

// The desktop and headless ads: nothing is shown. Every show logs "showAd <kind>", every hide
// logs "closeAd".
class RecordingAds final : public Ads {
 public:
  RecordingAds(EventLoop& loop, PlatformLog& log) : loop_(loop), log_(log) {}
  void init(std::string adUnit, AdListener listener, Token owner = {}) override;
  void show(AdKind kind) override;
  void hide() override;

  // Delivers an error event to the listener at the next pump (as a failed ad load would).
  void reportError(std::string message);
  const std::string& adUnit() const { return adUnit_; }
  // The kind that would be on screen now.
  std::optional<AdKind> shown() const { return shown_; }

 private:
  EventLoop& loop_;
  PlatformLog& log_;
  std::string adUnit_;
  AdListener listener_;
  Token owner_;
  std::optional<AdKind> shown_;
  Lifetime lifetime_;
};

}  // namespace engine
