/*
 * Keeps platform calls as single lines and passes each on to the listener.
 */
#include "engine/device/platform_log.h"

#include <algorithm>

namespace engine {

void PlatformLog::append(std::string_view line) {
  std::string clean(line);
  std::replace_if(
      clean.begin(), clean.end(), [](char c) { return c == '\n' || c == '\r'; }, ' ');
  // Stored before the listener is told, so lines() already includes the line during the callback.
  lines_.push_back(clean);
  if (listener_) listener_(lines_.back());
}

bool PlatformLog::contains(std::string_view line) const {
  return std::find(lines_.begin(), lines_.end(), line) != lines_.end();
}

}  // namespace engine
