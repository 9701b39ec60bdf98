#pragma once

#include <string>
#include <vector>

namespace engine {

class NativeUi;

// What the platform backends (the window and the flow runner) read from the app they run:
// its scene names and history for tree dumps, and its native user interface for keyboard
// input, alerts and the back key. Event thread only.
class AppProbe {
 public:
  virtual ~AppProbe() = default;
  // The current screen's name; empty when there is none.
  virtual std::string sceneName() const = 0;
  // The overlay's name; empty when none is up.
  virtual std::string overlayName() const = 0;
  // The scene history, oldest first.
  virtual std::vector<std::string> history() const = 0;
  // Null when the app has no native user interface.
  virtual NativeUi* nativeUi() const = 0;
};

}  // namespace engine
