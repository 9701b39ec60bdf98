/*
 * Gives a scene its shortcuts to the manager's services and keeps its visibility listeners. Timers
 * and tweens started here carry the scene's token, which ties them to its life. SceneManager
 * drives setVisibility, which passes each change on to the listeners.
 */
#include "engine/scene/scene.h"

#include <algorithm>

#include "engine/display/stage.h"
#include "engine/scene/scene_manager.h"

namespace engine {

// manager_ is null until SceneManager::make sets it after the factory returns, so a scene's
// constructor must not call this or the accessors below.
Stage& Scene::stage() const {
  return manager_->stage();
}

EventLoop& Scene::loop() const {
  return manager_->stage().loop();
}

Tweens& Scene::tweens() const {
  return manager_->tweens();
}

TouchDispatcher& Scene::touch() const {
  return manager_->touch();
}

TimerId Scene::after(TimeMs delayMs, std::function<void()> fn, std::string label) {
  return loop().after(delayMs, std::move(fn), token(), std::move(label));
}

TweenId Scene::tween(DisplayObject* obj, std::vector<std::pair<Prop, double>> targets,
                     TweenOptions options) {
  // This replaces any owner the caller put into options.
  options.owner = token();
  return tweens().to(obj, std::move(targets), std::move(options));
}

VisibilityListenerId Scene::addVisibilityListener(std::function<void(SceneVisibility)> fn,
                                                  Token owner) {
  const VisibilityListenerId id = nextListener_++;
  visibilityListeners_.push_back(VisibilityListener{id, std::move(fn), owner});
  return id;
}

void Scene::removeVisibilityListener(VisibilityListenerId id) {
  // Clearing the function keeps the indexes steady while setVisibility walks the list; the entry
  // itself is erased at the end of the next change.
  for (auto& l : visibilityListeners_) {
    if (l.id == id) l.fn = nullptr;
  }
}

void Scene::setVisibility(SceneVisibility v) {
  if (v == visibility_) return;
  visibility_ = v;
  // Listeners added or removed by a listener take effect from the next change.
  const std::size_t count = visibilityListeners_.size();
  for (std::size_t i = 0; i < count; ++i) {
    // The call uses a copy, because a listener may remove itself or add another, which can move
    // the vector's storage.
    auto fn = visibilityListeners_[i].fn;
    if (!fn || !visibilityListeners_[i].owner.alive()) continue;
    loop().invoke(name_ + " visibility", [&] { fn(v); });
  }
  std::erase_if(visibilityListeners_,
                [](const VisibilityListener& l) { return !l.fn || !l.owner.alive(); });
}

}  // namespace engine
