/*
 * Offers a back key phase to the alert, then to the key handlers, and stops at the first taker.
 */
#include "engine/host/back_key.h"

#include "engine/host/host.h"
#include "engine/native/native_ui.h"

namespace engine {

bool deliverBackKey(Host& host, NativeUi* nativeUi, KeyPhase phase) {
  if (nativeUi && nativeUi->handleBackKey(phase)) return true;
  const bool handled = host.keys().dispatch(KeyEvent{"back", phase});
  // Other phases pass unhandled without asking for exit.
  if (!handled && phase == KeyPhase::Up) host.lifecycle().requestExit();
  return handled;
}

}  // namespace engine
