#pragma once

#include <any>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <utility>

#include "engine/core/lifetime.h"
#include "engine/scene/scene_types.h"

namespace qinghe::app {

// Wraps answer so that it does nothing once owner has gone; an empty answer does nothing.
template <typename... Args>
std::function<void(Args...)> boundAnswer(engine::Token owner, std::function<void(Args...)> answer) {
  if (!answer) return [](Args...) {};
  return [owner = std::move(owner), answer = std::move(answer)](Args... args) {
    if (owner.alive()) answer(args...);
  };
}

// What an opener hands the overlay it shows: the overlay's parameters, its answers (already
// bound to owner) and owner, the opener's token, to which the overlay binds the work it
// leaves to the opener.
template <class Params, class Answers>
struct OverlayOpening {
  Params params{};
  Answers answers{};
  engine::Token owner{};
};

// The openings handed over from the opener to the overlay's create, which may run later
// (the scene manager queues a show asked for within a scene event). One per app; event
// thread only.
class OverlayOpenings {
 public:
  // Holds opening and returns the scene parameters that name it.
  template <class Opening>
  engine::SceneParams hold(Opening opening) {
    pruneGone();
    const std::uint64_t id = next_++;
    engine::Token owner = opening.owner;
    held_.emplace(id, Held{std::move(owner), std::any(std::move(opening))});
    engine::SceneParams params = engine::SceneParams::object();
    params[kKey] = id;
    return params;
  }

  // Takes out the opening that params name. An overlay opened without one (by its name
  // alone) gets the default opening: default parameters, answers that do nothing.
  template <class Opening>
  Opening take(const engine::SceneParams& params) {
    std::any held = release(params);
    if (Opening* opening = std::any_cast<Opening>(&held)) return std::move(*opening);
    return Opening{};
  }

  // Drops the opening that params name, for an overlay that was not shown.
  void drop(const engine::SceneParams& params) { (void)release(params); }

  // The openings held and not yet taken.
  std::size_t size() const { return held_.size(); }

 private:
  struct Held {
    engine::Token owner;
    std::any opening;
  };
  static constexpr const char* kKey = "opening";

  std::any release(const engine::SceneParams& params);
  // Drops the openings whose opener has gone before their overlay was made.
  void pruneGone();

  std::map<std::uint64_t, Held> held_;
  std::uint64_t next_ = 1;
};

}  // namespace qinghe::app
