#pragma once

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/anim/tween.h"
#include "engine/core/lifetime.h"
#include "engine/scene/scene.h"
#include "engine/scene/scene_types.h"

namespace engine {

class Rect;
class Stage;
class TouchDispatcher;

using SceneFactory = std::function<std::unique_ptr<Scene>()>;

// The app's scenes: screens by name, at most one overlay above the current screen, and
// the transitions between them on the app's tweens (so exact in virtual time). One per
// app, event thread only; it must be destroyed before its stage, tweens and touch
// dispatcher.
//
// Calls made while a scene handler runs (create, show, hide, destroy) are queued and run
// in call order once the manager's current step is over. A scene may remove itself from
// its own handlers: it is destroyed at once but deleted at a later pump.
//
// A hidden screen is kept off the display tree, so it is neither drawn nor touched.
// While a screen transition runs, touches are swallowed.
class SceneManager {
 public:
  SceneManager(Stage& stage, Tweens& tweens, TouchDispatcher& touch);
  ~SceneManager();
  SceneManager(const SceneManager&) = delete;
  SceneManager& operator=(const SceneManager&) = delete;

  Stage& stage() const { return stage_; }
  Tweens& tweens() const { return tweens_; }
  TouchDispatcher& touch() const { return touch_; }

  // Registers (or replaces) the factory for `name`.
  void add(const std::string& name, SceneFactory factory);
  bool registered(const std::string& name) const { return factories_.count(name) != 0; }
  // The names registered, in name order.
  std::vector<std::string> registeredNames() const;
  // The factory registered for name; null when there is none.
  const SceneFactory* factory(const std::string& name) const;

  // Shows screen `name`: made and created first when it does not exist. The overlay that
  // is up goes first. Then the current screen hides (Will), the new one shows (Will), the
  // transition runs, and the Did phases follow. Going to the current screen does nothing.
  // A transition still running is finished first. Returns false for an unknown name.
  bool gotoScene(const std::string& name, GotoOptions options = {});
  // Destroys scene `name` (a screen or the overlay): the current screen hides first.
  void removeScene(const std::string& name);
  // Whether a screen or the overlay of that name exists.
  bool hasScene(const std::string& name) const;
  // The current screen's name; it changes before the new screen's create runs. Empty
  // when there is none.
  const std::string& currentSceneName() const { return current_; }
  Scene* currentScene() const;
  Scene* scene(const std::string& name) const;

  // Shows `name` as the overlay over the current screen, which becomes its parent; the
  // overlay that is up is removed first, except that one already hiding finishes its exit
  // effect beneath the new one. A modal overlay swallows every touch that it does not use
  // itself. Returns false for an unknown name or the name of a screen.
  bool showOverlay(const std::string& name, OverlayOptions options = {});
  // Hides whichever overlay is up (Will, transition, Did) and then destroys it.
  void hideOverlay(HideOptions options = {});
  // Hides `overlay` in the same way if it is still the overlay up when the request runs.
  // Does nothing once another overlay has replaced it (even while it finishes its exit
  // beneath the new one), or once it is gone. An overlay that closes itself uses this.
  void hideOverlay(const Scene& overlay, HideOptions options = {});
  // The overlay's name until it is destroyed; empty when there is none.
  std::string overlayName() const;
  Scene* overlay() const { return overlay_.get(); }

  // Whether a screen or overlay transition is running.
  bool transitioning() const { return screenTr_.active || overlayTr_.active; }

 private:
  struct ScreenTransition {
    bool active = false;
    Scene* from = nullptr;
    Scene* to = nullptr;
    std::vector<TweenId> tweens;
  };
  struct OverlayTransition {
    bool active = false;
    bool hiding = false;
    std::vector<TweenId> tweens;
  };

  void request(std::function<void()> op);
  void step(const std::function<void()>& op);

  void doGoto(const std::string& name, const GotoOptions& options);
  void doRemove(const std::string& name);
  void doShowOverlay(const std::string& name, const OverlayOptions& options);
  void doHideOverlay(const HideOptions& options);
  // Tweens the overlay's view in (or out, while overlayTr_ is hiding) over t ms.
  void startOverlayTween(Group& view, Effect effect, TimeMs t);

  std::unique_ptr<Scene> make(const std::string& name, bool overlay);
  void call(Scene& scene, const char* what, const std::function<void()>& fn);
  void settleAll();
  void finishScreenTransition();
  void finishOverlayShow();
  void finishOverlayHide();
  // Ends the exit of an overlay that another one replaced while it was hiding.
  void finishLeaving();
  void takeDownOverlay();
  void destroyScene(std::unique_ptr<Scene> scene);
  void park(Scene& scene);
  void refreshVisibility();
  void setBlocking(bool on);
  void resetView(Group& view);

  Stage& stage_;
  Tweens& tweens_;
  TouchDispatcher& touch_;
  Lifetime lifetime_;
  std::map<std::string, SceneFactory> factories_;
  std::map<std::string, std::unique_ptr<Scene>> screens_;
  std::string current_;
  std::unique_ptr<Scene> overlay_;
  // An overlay replaced during its exit effect: drawn until the effect ends, then destroyed.
  std::unique_ptr<Scene> leaving_;
  std::vector<TweenId> leavingTweens_;
  std::vector<std::unique_ptr<Scene>> graveyard_;
  // Holds the views of hidden screens, outside the display tree.
  std::unique_ptr<Group> parking_;
  Rect* blocker_ = nullptr;
  ScreenTransition screenTr_;
  OverlayTransition overlayTr_;
  int depth_ = 0;
  std::deque<std::function<void()>> queued_;
};

}  // namespace engine
