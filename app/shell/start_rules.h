#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/state/one_based.h"
#include "engine/device/device_info.h"
#include "services/result.h"

namespace qinghe::app {

// Whether the store has a newer version than the one installed: only on Android, only
// when the installed version code is a whole number smaller than the latest one.
bool newerVersionExists(const services::Result<std::int64_t>& latest,
                        const engine::DeviceInfo& device);

// The restaurant types as the app lists them: the backend's names, longest in bytes
// first (names of one length keep their order), after "所有分類".
OneBased<std::string> typeListFrom(const std::vector<std::string>& names);

}  // namespace qinghe::app
