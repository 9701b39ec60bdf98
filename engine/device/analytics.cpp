/*
 * Records the tracking settings in memory; a later init() overwrites them and logs again.
 */
#include "engine/device/analytics.h"

namespace engine {

void RecordingAnalytics::init(std::string trackingId, std::string userId, AnalyticsMode mode) {
  log_.append("analytics init " + userId);
  started_ = true;
  trackingId_ = std::move(trackingId);
  userId_ = std::move(userId);
  mode_ = mode;
}

}  // namespace engine
