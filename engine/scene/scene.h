#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/anim/tween.h"
#include "engine/core/event_loop.h"
#include "engine/core/lifetime.h"
#include "engine/display/group.h"
#include "engine/scene/scene_types.h"

namespace engine {

class SceneManager;
class Stage;
class TouchDispatcher;

using VisibilityListenerId = std::uint64_t;

// One screen or overlay. A screen subclasses it, builds its display objects into view()
// in create() and answers the lifecycle events; the manager calls them all on the event
// thread. Everything bound to token() (timers, tweens, request callbacks) is dropped
// when the scene is destroyed, and view() is removed with all it holds.
//
// An overlay reaches the scene beneath it through parent(); what it may call there is the
// app's business, on the app's own scene types.
class Scene {
 public:
  Scene() = default;
  virtual ~Scene() = default;
  Scene(const Scene&) = delete;
  Scene& operator=(const Scene&) = delete;

  // Runs once, when the scene is made; view() exists and is not shown yet.
  virtual void create(const SceneParams& params) { (void)params; }
  // Runs at each showing: Will before the transition, Did after it.
  virtual void show(Phase phase, const SceneParams& params) {
    (void)phase;
    (void)params;
  }
  // Runs at each hiding: Will before the transition, Did after it.
  virtual void hide(Phase phase) { (void)phase; }
  // Runs once, before the scene and its view go.
  virtual void destroy() {}

  const std::string& name() const { return name_; }
  SceneManager& manager() const { return *manager_; }
  Stage& stage() const;
  EventLoop& loop() const;
  Tweens& tweens() const;
  TouchDispatcher& touch() const;
  // The scene's own group, in the scene layer (screens) or the overlay layer (overlays).
  Group& view() const { return *view_; }
  // The parameters of the latest opening.
  const SceneParams& params() const { return params_; }
  bool isOverlay() const { return overlay_; }
  // For an overlay: the scene beneath it when it was shown, or null once that scene has
  // been destroyed. Null for screens.
  Scene* parent() const { return parentToken_.alive() ? parent_ : nullptr; }
  Token token() const { return lifetime_.token(); }
  const Lifetime& lifetime() const { return lifetime_; }
  bool destroyed() const { return destroyed_; }

  // A one-shot timer bound to this scene.
  TimerId after(TimeMs delayMs, std::function<void()> fn, std::string label = "scene timer");
  // A tween bound to this scene as well as to obj.
  TweenId tween(DisplayObject* obj, std::vector<std::pair<Prop, double>> targets,
                TweenOptions options = {});

  // Native objects follow the scene through these. The listener runs on the event thread
  // at each change, while owner lives; Destroyed is the last call.
  SceneVisibility visibility() const { return visibility_; }
  VisibilityListenerId addVisibilityListener(std::function<void(SceneVisibility)> fn,
                                             Token owner = {});
  void removeVisibilityListener(VisibilityListenerId id);

 private:
  friend class SceneManager;
  struct VisibilityListener {
    VisibilityListenerId id;
    std::function<void(SceneVisibility)> fn;
    Token owner;
  };
  void setVisibility(SceneVisibility v);

  SceneManager* manager_ = nullptr;
  std::string name_;
  Group* view_ = nullptr;
  SceneParams params_ = SceneParams::object();
  bool overlay_ = false;
  Scene* parent_ = nullptr;
  Token parentToken_{};
  Lifetime lifetime_;
  bool destroyed_ = false;
  bool shownDid_ = false;  // finished showing and not hiding since
  SceneVisibility visibility_ = SceneVisibility::Hidden;
  std::vector<VisibilityListener> visibilityListeners_;
  VisibilityListenerId nextListener_ = 1;
};

}  // namespace engine
