/*
 * Defines the interface through which an app starts usage analytics, and a version that keeps the
 * values passed to init() so they can be read back through accessors.
 */
#pragma once

#include <string>

#include "engine/device/platform_log.h"

namespace engine {

enum class AnalyticsMode { Live, Test };

// The usage-analytics client.
class Analytics {
 public:
  virtual ~Analytics() = default;
  virtual void init(std::string trackingId, std::string userId, AnalyticsMode mode) = 0;
};

// The desktop and headless client: sends nothing, logs "analytics init <user id>".
class RecordingAnalytics final : public Analytics {
 public:
  explicit RecordingAnalytics(PlatformLog& log) : log_(log) {}
  void init(std::string trackingId, std::string userId, AnalyticsMode mode) override;

  bool started() const { return started_; }
  const std::string& trackingId() const { return trackingId_; }
  const std::string& userId() const { return userId_; }
  AnalyticsMode mode() const { return mode_; }

 private:
  // Held by reference, so the log must outlive this object.
  PlatformLog& log_;
  bool started_ = false;
  std::string trackingId_;
  std::string userId_;
  // Reads as Test until init() is called.
  AnalyticsMode mode_ = AnalyticsMode::Test;
};

}  // namespace engine
