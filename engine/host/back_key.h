#pragma once

#include "engine/device/keys.h"

namespace engine {

class Host;
class NativeUi;

// Delivers one phase of the hardware back key as a phone does: an alert that is up takes it
// first (nativeUi may be null), then the app's key handlers. A release that nobody handles
// ends the app. Returns whether the app (or the alert) handled it.
bool deliverBackKey(Host& host, NativeUi* nativeUi, KeyPhase phase);

}  // namespace engine
