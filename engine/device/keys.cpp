/*
 * Offers a key event to the handlers from newest to oldest until one reports it handled.
 */
#include "engine/device/keys.h"

#include <algorithm>

namespace engine {

std::string_view keyPhaseName(KeyPhase phase) {
  return phase == KeyPhase::Up ? "up" : "down";
}

KeyHandlerId KeyEvents::addHandler(KeyHandler handler, Token owner, std::string label) {
  // Ids are not reused, which lets dispatch() tell by id whether a snapshot entry is still
  // registered.
  const KeyHandlerId id = nextId_++;
  handlers_.push_back(Entry{id, std::move(handler), owner, std::move(label)});
  return id;
}

void KeyEvents::removeHandler(KeyHandlerId id) {
  std::erase_if(handlers_, [id](const Entry& e) { return e.id == id; });
}

bool KeyEvents::dispatch(const KeyEvent& event) {
  std::erase_if(handlers_, [](const Entry& e) { return !e.owner.alive(); });
  // A copy: handlers may add or remove handlers while the event is dispatched.
  const std::vector<Entry> snapshot = handlers_;
  for (auto it = snapshot.rbegin(); it != snapshot.rend(); ++it) {
    // An earlier handler may have removed this one. With handlers 1, 2 and 3, if 3 removes 2 and
    // returns false, 1 is asked next.
    const bool stillThere = std::any_of(handlers_.begin(), handlers_.end(),
                                        [&](const Entry& e) { return e.id == it->id; });
    if (!stillThere || !it->owner.alive() || !it->handler) continue;
    // Stays false if the handler throws. Reading it below relies on invoke() running the function
    // before it returns.
    bool handled = false;
    loop_.invoke(it->label, [&] { handled = it->handler(event); });
    if (handled) return true;
  }
  return false;
}

}  // namespace engine
