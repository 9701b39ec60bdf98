/*
 * Creates, shows, hides and destroys screens and at most one current overlay, with optional
 * transitions. Public calls become requests that run one at a time: a request made while another
 * runs waits in queued_ until that one has ended. An operation calls the scene's hooks, records a
 * transition and starts tweens, and the last tween leads to the matching finish method, which
 * makes the closing calls. A screen that is left stays alive with its view parked, while a hidden
 * overlay is destroyed. Visibility is worked out from shownDid_ and overlay_, so a change to these
 * is followed by refreshVisibility.
 */
#include "engine/scene/scene_manager.h"

#include <utility>

#include "engine/display/rect.h"
#include "engine/display/stage.h"

namespace engine {

namespace {
constexpr Easing kSlideEasing = Easing::InOutQuad;
}  // namespace

SceneManager::SceneManager(Stage& stage, Tweens& tweens, TouchDispatcher& touch)
    : stage_(stage), tweens_(tweens), touch_(touch), parking_(std::make_unique<Group>(stage)) {
  parking_->setName("parked scenes");
  blocker_ = stage_.overlayLayer().add<Rect>(stage_.contentWidth(), stage_.contentHeight(),
                                             Color{0, 0, 0, 0});
  blocker_->setName("transition blocker");
  blocker_->setAnchor(0, 0);
  blocker_->setPosition(0, 0);
  // The rectangle is never made visible; setBlocking turns it on and off through its hit test
  // alone.
  blocker_->setVisible(false);
  blocker_->setTouchListener([](TouchEvent&) { return true; });
}

SceneManager::~SceneManager() {
  // The manager's token dies first, so that transition tweens and the posted cleanup, which are
  // bound to it, do not call into a manager that is going away.
  lifetime_.reset();
  queued_.clear();
  // Ends a scene without its hide and destroy hooks and without telling its visibility listeners.
  auto drop = [](Scene& s) {
    s.lifetime_.reset();
    s.destroyed_ = true;
    if (s.view_) s.view_->removeSelf();
    s.view_ = nullptr;
  };
  if (overlay_) drop(*overlay_);
  if (leaving_) drop(*leaving_);
  for (auto& [name, s] : screens_)
    drop(*s);
  if (blocker_ && !blocker_->removed()) blocker_->removeSelf();
  graveyard_.clear();
  screens_.clear();
  overlay_.reset();
  leaving_.reset();
  stage_.collect();
  parking_.reset();
}

std::vector<std::string> SceneManager::registeredNames() const {
  std::vector<std::string> names;
  names.reserve(factories_.size());
  for (const auto& [name, factory] : factories_)
    names.push_back(name);
  return names;
}

const SceneFactory* SceneManager::factory(const std::string& name) const {
  auto it = factories_.find(name);
  return it == factories_.end() ? nullptr : &it->second;
}

// Adding a known name replaces its factory; a scene already made from the old one stays as it is.
void SceneManager::add(const std::string& name, SceneFactory factory) {
  factories_[name] = std::move(factory);
}

// An overlay that has moved to leaving_ no longer counts, even while its exit effect still runs.
bool SceneManager::hasScene(const std::string& name) const {
  return screens_.count(name) != 0 || (overlay_ && overlay_->name_ == name);
}

Scene* SceneManager::scene(const std::string& name) const {
  auto it = screens_.find(name);
  if (it != screens_.end()) return it->second.get();
  if (overlay_ && overlay_->name_ == name) return overlay_.get();
  return nullptr;
}

// Null when no screen is current, for example after removeScene took the current one away.
Scene* SceneManager::currentScene() const {
  auto it = screens_.find(current_);
  return it == screens_.end() ? nullptr : it->second.get();
}

std::string SceneManager::overlayName() const {
  return overlay_ ? overlay_->name_ : std::string();
}

// True means that the name is registered, not that the screen is up: the request may still be
// queued, and doGoto gives up if the factory returns null.
bool SceneManager::gotoScene(const std::string& name, GotoOptions options) {
  if (!registered(name)) return false;
  request([this, name, options = std::move(options)] { doGoto(name, options); });
  return true;
}

void SceneManager::removeScene(const std::string& name) {
  request([this, name] { doRemove(name); });
}

// A live screen's name is refused here, and doShowOverlay checks again because a request queued
// earlier may have made that screen in the meantime.
bool SceneManager::showOverlay(const std::string& name, OverlayOptions options) {
  if (!registered(name) || screens_.count(name) != 0) return false;
  request([this, name, options = std::move(options)] { doShowOverlay(name, options); });
  return true;
}

void SceneManager::hideOverlay(HideOptions options) {
  request([this, options] { doHideOverlay(options); });
}

// If another overlay has taken its place by the time the request runs, nothing happens.
void SceneManager::hideOverlay(const Scene& overlay, HideOptions options) {
  // The token tells a scene that has gone from a new one made at the same address.
  request([this, target = &overlay, alive = overlay.token(), options] {
    if (alive.alive() && overlay_.get() == target) doHideOverlay(options);
  });
}

// A depth_ above 0 means that an operation is running. A gotoScene called from a show hook
// therefore starts after that whole operation, not in the middle of it. With depth_ at 0 the
// request runs before this returns.
void SceneManager::request(std::function<void()> op) {
  if (depth_ > 0) {
    queued_.push_back(std::move(op));
    return;
  }
  step(op);
}

// Also entered directly when a transition's tween completes, so requests from the hooks that run
// then are queued too. Only the outermost step drains the queue, in the order the requests came.
void SceneManager::step(const std::function<void()>& op) {
  ++depth_;
  stage_.loop().invoke("scene manager", op);
  --depth_;
  while (depth_ == 0 && !queued_.empty()) {
    // The operation is moved out and popped before it runs, since it may add to the queue itself.
    auto next = std::move(queued_.front());
    queued_.pop_front();
    ++depth_;
    stage_.loop().invoke("scene manager", next);
    --depth_;
  }
}

void SceneManager::call(Scene& scene, const char* what, const std::function<void()>& fn) {
  stage_.loop().invoke(scene.name_ + " " + what, fn);
}

// Returns null when the name has no usable factory or the factory makes nothing. The manager, name
// and view are set after the factory returns, so they are ready for create but not for the scene's
// constructor.
std::unique_ptr<Scene> SceneManager::make(const std::string& name, bool overlay) {
  auto it = factories_.find(name);
  if (it == factories_.end() || !it->second) return nullptr;
  std::unique_ptr<Scene> s;
  stage_.loop().invoke(name + " factory", [&] { s = it->second(); });
  if (!s) return nullptr;
  s->manager_ = this;
  s->name_ = name;
  s->overlay_ = overlay;
  Group& layer = overlay ? stage_.overlayLayer() : stage_.sceneLayer();
  s->view_ = layer.add<Group>();
  s->view_->setName("scene " + name);
  return s;
}

// Undoes what transitions change, alpha for fades and x for slides. An alpha or position that the
// scene itself gave its view is lost as well.
void SceneManager::resetView(Group& view) {
  view.setAlpha(1);
  view.setPosition(0, 0);
}

// Moves the view out of its layer and keeps the scene in screens_, so a later doGoto can put the
// view back without calling create again.
void SceneManager::park(Scene& scene) {
  resetView(*scene.view_);
  parking_->insert(scene.view_);
}

void SceneManager::setBlocking(bool on) {
  if (!blocker_ || blocker_->removed()) return;
  blocker_->setHitTest(on ? HitTest::Always : HitTest::Normal);
  // Overlays share this layer, and a view added after the blocker would otherwise lie above it.
  if (on) blocker_->toFront();
}

void SceneManager::refreshVisibility() {
  Scene* cur = currentScene();
  // A listener may ask for another scene here. The request is queued, because this runs inside a
  // step, so screens_ does not change under the loop.
  for (auto& [name, s] : screens_) {
    SceneVisibility v = SceneVisibility::Hidden;
    // The test is for overlay_, not for its shownDid_, so the current screen counts as covered
    // from the overlay's creation until its exit effect has ended or another overlay has replaced
    // it.
    if (s->shownDid_)
      v = overlay_ && s.get() == cur ? SceneVisibility::Covered : SceneVisibility::Shown;
    s->setVisibility(v);
  }
  if (overlay_)
    overlay_->setVisibility(overlay_->shownDid_ ? SceneVisibility::Shown : SceneVisibility::Hidden);
}

// Brings running transitions to their end state at once, closing hooks included, so that doGoto
// and doRemove start with no scene halfway. doShowOverlay does not call this, so an overlay can
// open while a screen transition is still running.
void SceneManager::settleAll() {
  finishLeaving();
  while (screenTr_.active || overlayTr_.active) {
    if (screenTr_.active) finishScreenTransition();
    if (overlayTr_.active) {
      if (overlayTr_.hiding)
        finishOverlayHide();
      else
        finishOverlayShow();
    }
  }
}

void SceneManager::doGoto(const std::string& name, const GotoOptions& options) {
  settleAll();
  auto it = screens_.find(name);
  // Going to the current screen settles transitions and does no more: the overlay stays, the new
  // parameters are not taken and no hook runs.
  if (it != screens_.end() && name == current_) return;
  takeDownOverlay();
  Scene* old = currentScene();
  Scene* next = nullptr;
  if (it == screens_.end()) {
    auto made = make(name, false);
    // If nothing was made, the old screen stays current, though its overlay has been taken down by
    // now.
    if (!made) return;
    next = made.get();
    // The scene is registered and made current before create runs, so code called from there finds
    // it through scene() and currentScene().
    screens_[name] = std::move(made);
    next->params_ = options.params;
    current_ = name;
    call(*next, "create", [&] { next->create(next->params_); });
  } else {
    // A screen that is kept gets its view back from the parking group and takes the new
    // parameters, but create does not run again.
    next = it->second.get();
    stage_.sceneLayer().insert(next->view_);
    next->params_ = options.params;
    current_ = name;
  }
  if (old) {
    // The old screen turns Hidden before its hide hook, so what follows its visibility goes at the
    // start of the transition and not at the end.
    old->shownDid_ = false;
    refreshVisibility();
    call(*old, "hide will", [&] { old->hide(Phase::Will); });
  }
  call(*next, "show will", [&] { next->show(Phase::Will, next->params_); });
  // The transition is marked active only after the Will hooks. The path without an effect needs it
  // too, because finishScreenTransition returns early when none is active.
  screenTr_ = ScreenTransition{true, old, next, {}};
  const TimeMs t = options.timeMs;
  if (options.effect == Effect::None || t <= 0) {
    finishScreenTransition();
    return;
  }
  setBlocking(true);
  Tweens& tw = tweens_;
  const double w = stage_.contentWidth();
  auto done = [this] { step([this] { finishScreenTransition(); }); };
  Group* from = old ? old->view_ : nullptr;
  Group* to = next->view_;
  auto opts = [&](TimeMs delay, TimeMs duration, Easing e, bool last) {
    TweenOptions o;
    o.delay = delay;
    o.duration = duration;
    o.easing = e;
    o.owner = lifetime_.token();
    o.label = "scene transition";
    // Only the incoming view's tween reports the end, so the finish method is reached once even
    // when two views move.
    if (last) o.onComplete = done;
    return o;
  };
  switch (options.effect) {
    // The old view fades out in the first half and the new one fades in during the second: with t
    // at 500, 0 to 250 and 250 to 500. Taking t - t / 2 keeps the sum at t even if the halving
    // rounds.
    case Effect::Fade:
      if (from)
        screenTr_.tweens.push_back(
            tw.to(from, {{Prop::Alpha, 0}}, opts(0, t / 2, Easing::Linear, false)));
      to->setAlpha(0);
      screenTr_.tweens.push_back(
          tw.to(to, {{Prop::Alpha, 1}}, opts(t / 2, t - t / 2, Easing::Linear, true)));
      break;
    case Effect::CrossFade:
      if (from)
        screenTr_.tweens.push_back(
            tw.to(from, {{Prop::Alpha, 0}}, opts(0, t, Easing::Linear, false)));
      to->setAlpha(0);
      screenTr_.tweens.push_back(tw.to(to, {{Prop::Alpha, 1}}, opts(0, t, Easing::Linear, true)));
      break;
    case Effect::SlideLeft:
    case Effect::SlideRight: {
      // With a width of 320, SlideLeft takes the new view from 320 to 0 and the old one from 0 to
      // -320; SlideRight mirrors both.
      const double dir = options.effect == Effect::SlideLeft ? 1 : -1;
      if (from)
        screenTr_.tweens.push_back(
            tw.to(from, {{Prop::X, -dir * w}}, opts(0, t, kSlideEasing, false)));
      to->setX(dir * w);
      screenTr_.tweens.push_back(tw.to(to, {{Prop::X, 0}}, opts(0, t, kSlideEasing, true)));
      break;
    }
    case Effect::None:
      break;
  }
}

void SceneManager::finishScreenTransition() {
  if (!screenTr_.active) return;
  // The state is taken out and reset before any hook runs, so a second call finds nothing active.
  // Both scene pointers are still good, because doRemove settles a transition before it destroys a
  // screen.
  ScreenTransition tr = std::move(screenTr_);
  screenTr_ = ScreenTransition{};
  for (TweenId id : tr.tweens)
    tweens_.cancel(id);
  setBlocking(false);
  // The views reach their final places before the Did hooks, so the hooks see the finished layout.
  if (tr.from) park(*tr.from);
  resetView(*tr.to->view_);
  if (tr.from) call(*tr.from, "hide did", [&] { tr.from->hide(Phase::Did); });
  tr.to->shownDid_ = true;
  refreshVisibility();
  call(*tr.to, "show did", [&] { tr.to->show(Phase::Did, tr.to->params_); });
}

void SceneManager::doRemove(const std::string& name) {
  settleAll();
  if (overlay_ && overlay_->name_ == name) {
    takeDownOverlay();
    return;
  }
  auto it = screens_.find(name);
  if (it == screens_.end()) return;
  Scene& s = *it->second;
  // A parked screen skips the hide hooks, since it had them when it was left. Removing the current
  // screen brings up no other: current_ becomes empty.
  if (name == current_) {
    s.shownDid_ = false;
    refreshVisibility();
    call(s, "hide will", [&] { s.hide(Phase::Will); });
    call(s, "hide did", [&] { s.hide(Phase::Did); });
    current_.clear();
  }
  // Taken out of screens_ first, so that the destroy hook can no longer look the scene up by name.
  auto owned = std::move(it->second);
  screens_.erase(it);
  destroyScene(std::move(owned));
}

// Ends a scene in a fixed order: Hidden, the destroy hook, Destroyed, then its token and its view.
// The caller must have taken it out of screens_, overlay_ or leaving_ and made the hide calls that
// were due.
void SceneManager::destroyScene(std::unique_ptr<Scene> s) {
  s->shownDid_ = false;
  s->setVisibility(SceneVisibility::Hidden);
  call(*s, "destroy", [&] { s->destroy(); });
  s->destroyed_ = true;
  // This must come before lifetime_.reset(): setVisibility skips listeners whose owner is dead,
  // and an owner may be this scene's token.
  s->setVisibility(SceneVisibility::Destroyed);
  s->visibilityListeners_.clear();
  s->lifetime_.reset();
  if (s->view_) s->view_->removeSelf();
  s->view_ = nullptr;
  // The scene is freed by a later task. A scene can ask for its own removal, and with no operation
  // running that happens at once, while its own method is still on the call stack.
  graveyard_.push_back(std::move(s));
  stage_.loop().post([this] { graveyard_.clear(); }, lifetime_.token(), "scene cleanup");
}

// Clears overlay_ without an effect, so that a new screen or overlay can follow. An overlay still
// on its way in is first finished, so it gets show did before hide will.
void SceneManager::takeDownOverlay() {
  if (!overlay_) return;
  if (overlayTr_.active) {
    if (overlayTr_.hiding) {
      // It finishes its exit effect beside the overlay that replaces it.
      finishLeaving();
      // There is one slot for a leaving overlay, so an earlier one was finished just before. The
      // tween ids move along with the scene, which lets finishLeaving cancel them.
      leaving_ = std::move(overlay_);
      leavingTweens_ = std::move(overlayTr_.tweens);
      overlayTr_ = OverlayTransition{};
      refreshVisibility();
      return;
    }
    finishOverlayShow();
  }
  Scene& o = *overlay_;
  o.shownDid_ = false;
  refreshVisibility();
  call(o, "hide will", [&] { o.hide(Phase::Will); });
  call(o, "hide did", [&] { o.hide(Phase::Did); });
  auto owned = std::move(overlay_);
  destroyScene(std::move(owned));
  refreshVisibility();
}

void SceneManager::doShowOverlay(const std::string& name, const OverlayOptions& options) {
  if (screens_.count(name) != 0) return;
  takeDownOverlay();
  auto made = make(name, true);
  if (!made) return;
  // The parent is the current screen; without one, parent() stays null.
  if (Scene* parent = currentScene()) {
    made->parent_ = parent;
    made->parentToken_ = parent->token();
  }
  made->params_ = options.params;
  if (options.modality == Modality::Modal) {
    // The shield goes in before create runs, so it lies beneath what the overlay builds and gets
    // the touches that its own objects leave over.
    auto* shield =
        made->view_->add<Rect>(stage_.contentWidth(), stage_.contentHeight(), Color{0, 0, 0, 0});
    shield->setName("modal shield");
    shield->setAnchor(0, 0);
    shield->setPosition(0, 0);
    shield->setVisible(false);
    shield->setHitTest(HitTest::Always);
    shield->setTouchListener([](TouchEvent&) { return true; });
  }
  // Set before create, so the screen beneath is already Covered when the overlay's hooks run.
  overlay_ = std::move(made);
  refreshVisibility();
  Scene& o = *overlay_;
  call(o, "create", [&] { o.create(o.params_); });
  call(o, "show will", [&] { o.show(Phase::Will, o.params_); });
  overlayTr_ = OverlayTransition{true, false, {}};
  const TimeMs t = options.timeMs;
  if (options.effect == Effect::None || t <= 0) {
    finishOverlayShow();
    return;
  }
  startOverlayTween(*o.view_, options.effect, t);
}

// The caller must have set overlayTr_ first, as its hiding flag decides the direction, the label
// and the finish method.
void SceneManager::startOverlayTween(Group& view, Effect effect, TimeMs t) {
  const bool hiding = overlayTr_.hiding;
  TweenOptions opts;
  opts.duration = t;
  opts.owner = lifetime_.token();
  opts.label = hiding ? "overlay hide" : "overlay show";
  if (hiding)
    opts.onComplete = [this, hidden = overlay_.get()] {
      step([this, hidden] {
        if (hidden == leaving_.get())
          finishLeaving();
        else
          finishOverlayHide();
      });
    };
  else
    opts.onComplete = [this] { step([this] { finishOverlayShow(); }); };
  // A slide moves the view the way it is named: "slideLeft" comes in from the right edge
  // and leaves past the left one. `side` is the x it comes in from.
  const double side = effect == Effect::SlideLeft ? stage_.contentWidth() : -stage_.contentWidth();
  switch (effect) {
    case Effect::Fade:
    case Effect::CrossFade:
      // Only a show sets the starting alpha; a hide fades from the value the view has.
      if (!hiding) view.setAlpha(0);
      overlayTr_.tweens.push_back(tweens_.to(&view, {{Prop::Alpha, hiding ? 0 : 1}}, opts));
      break;
    case Effect::SlideLeft:
    case Effect::SlideRight:
      opts.easing = kSlideEasing;
      // With a width of 320, SlideLeft enters from 320 to 0 and leaves from 0 to -320.
      if (!hiding) view.setX(side);
      overlayTr_.tweens.push_back(tweens_.to(&view, {{Prop::X, hiding ? -side : 0}}, opts));
      break;
    case Effect::None:
      break;
  }
}

void SceneManager::finishOverlayShow() {
  if (!overlayTr_.active || overlayTr_.hiding) return;
  OverlayTransition tr = std::move(overlayTr_);
  overlayTr_ = OverlayTransition{};
  for (TweenId id : tr.tweens)
    tweens_.cancel(id);
  if (!overlay_) return;
  Scene& o = *overlay_;
  resetView(*o.view_);
  o.shownDid_ = true;
  refreshVisibility();
  call(o, "show did", [&] { o.show(Phase::Did, o.params_); });
}

void SceneManager::doHideOverlay(const HideOptions& options) {
  if (!overlay_) return;
  if (overlayTr_.active) {
    // A second hide changes nothing: the running exit keeps its effect and its time.
    if (overlayTr_.hiding) return;
    // An entry still in progress is completed first, so show did comes before hide will.
    finishOverlayShow();
  }
  Scene& o = *overlay_;
  o.shownDid_ = false;
  refreshVisibility();
  call(o, "hide will", [&] { o.hide(Phase::Will); });
  overlayTr_ = OverlayTransition{true, true, {}};
  const TimeMs t = options.timeMs;
  if (options.effect == Effect::None || t <= 0) {
    finishOverlayHide();
    return;
  }
  startOverlayTween(*o.view_, options.effect, t);
}

// The hide will call was made when the exit began, so only hide did and the destruction remain.
// Visibility needs no refresh, as leaving_ plays no part in it.
void SceneManager::finishLeaving() {
  if (!leaving_) return;
  for (TweenId id : leavingTweens_)
    tweens_.cancel(id);
  leavingTweens_.clear();
  auto owned = std::move(leaving_);
  Scene& o = *owned;
  call(o, "hide did", [&] { o.hide(Phase::Did); });
  destroyScene(std::move(owned));
}

void SceneManager::finishOverlayHide() {
  if (!overlayTr_.active || !overlayTr_.hiding) return;
  OverlayTransition tr = std::move(overlayTr_);
  overlayTr_ = OverlayTransition{};
  for (TweenId id : tr.tweens)
    tweens_.cancel(id);
  if (!overlay_) return;
  Scene& o = *overlay_;
  call(o, "hide did", [&] { o.hide(Phase::Did); });
  auto owned = std::move(overlay_);
  destroyScene(std::move(owned));
  // With overlay_ now empty, the current screen changes from Covered back to Shown, after the
  // overlay's hide did and destroy hooks.
  refreshVisibility();
}

}  // namespace engine
