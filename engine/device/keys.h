#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/event_loop.h"
#include "engine/core/lifetime.h"

namespace engine {

enum class KeyPhase { Down, Up };

// "down" or "up".
std::string_view keyPhaseName(KeyPhase phase);

// A hardware key: "back", "menu", "volumeUp", … with its phase.
struct KeyEvent {
  std::string keyName{};
  KeyPhase phase = KeyPhase::Down;
};

// Returns true when it handled the event; the platform then does nothing more with it.
using KeyHandler = std::function<bool(const KeyEvent&)>;
using KeyHandlerId = std::uint64_t;

// Hardware key events. Handlers are asked newest first until one handles the event, so a
// screen's own handler, added later, goes before the app's. Event thread only.
class KeyEvents {
 public:
  explicit KeyEvents(EventLoop& loop) : loop_(loop) {}

  KeyHandlerId addHandler(KeyHandler handler, Token owner = {}, std::string label = "key");
  void removeHandler(KeyHandlerId id);
  // Returns whether a handler handled the event. A handler that throws counts as not handling.
  bool dispatch(const KeyEvent& event);

 private:
  struct Entry {
    KeyHandlerId id;
    KeyHandler handler;
    Token owner;
    std::string label;
  };
  EventLoop& loop_;
  std::vector<Entry> handlers_;
  KeyHandlerId nextId_ = 1;
};

}  // namespace engine
