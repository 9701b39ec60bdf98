/*
 * Runs resume listeners through the event loop and remembers the first exit request.
 */
#include "engine/device/app_lifecycle.h"

namespace engine {

void AppLifecycle::addResumeListener(std::function<void()> fn, Token owner, std::string label) {
  resumeListeners_.push_back(Listener{std::move(fn), owner, std::move(label)});
}

void AppLifecycle::resume() {
  std::erase_if(resumeListeners_, [](const Listener& l) { return !l.owner.alive(); });
  // Listeners may register more while they run; the copy keeps this loop valid and leaves
  // newcomers for the next resume.
  const std::vector<Listener> snapshot = resumeListeners_;
  for (const auto& l : snapshot) {
    if (l.owner.alive() && l.fn) loop_.invoke(l.label, l.fn);
  }
}

void AppLifecycle::requestExit() {
  log_.append("exit");
  const bool first = !exitRequested_;
  // Set before the listener runs, so a request made from inside it only logs.
  exitRequested_ = true;
  if (first && exitListener_) loop_.invoke("exit", exitListener_);
}

}  // namespace engine
