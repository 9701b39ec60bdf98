/*
 * Keeps the ad state in memory and in the log, and hands errors to the listener by a post to the
 * event loop, never inside reportError().
 */
#include "engine/device/ads.h"

namespace engine {

std::string_view adKindName(AdKind kind) {
  return kind == AdKind::Interstitial ? "interstitial" : "banner";
}

void RecordingAds::init(std::string adUnit, AdListener listener, Token owner) {
  adUnit_ = std::move(adUnit);
  listener_ = std::move(listener);
  owner_ = owner;
}

void RecordingAds::show(AdKind kind) {
  log_.append("showAd " + std::string(adKindName(kind)));
  shown_ = kind;
}

void RecordingAds::hide() {
  log_.append("closeAd");
  shown_.reset();
}

void RecordingAds::reportError(std::string message) {
  loop_.post(
      [this, message = std::move(message)] {
        if (!listener_ || !owner_.alive()) return;
        // A copy, so the listener can call init() and replace listener_ while it runs.
        AdListener listener = listener_;
        listener(AdEvent{true, message});
      },
      lifetime_.token(), "ad event");
}

}  // namespace engine
