/*
 * Owns an app's native controls from creation to destruction, routes keyboard input to the focused
 * field and runs control listeners. New objects enter objects_ through adopt(); a removed one
 * moves to graveyard_, and sweep(), run on each frame, destroys it there. deliver() raises depth_
 * around a listener, and sweep() does nothing while depth_ is above zero, so an object outlives
 * the listener it is called for. Listeners may change focus or the object list, so the methods
 * here copy lists first or look again afterwards.
 */
#include "engine/native/native_ui.h"

#include <algorithm>

#include "engine/core/event_loop.h"
#include "engine/core/utf8.h"
#include "engine/device/platform_log.h"
#include "engine/display/group.h"
#include "engine/display/stage.h"

namespace engine {

NativeUi::NativeUi(Stage& stage, PlatformLog& log, NativeUiOptions options)
    : stage_(stage), log_(log), options_(std::move(options)) {
  // Owners go away in handlers, each followed by a frame; the sweep wants none of its own.
  stage_.loop().addFrameListener([this](TimeMs) { sweep(); }, lifetime_.token(), "native sweep",
                                 [] { return false; });
}

NativeUi::~NativeUi() {
  // Comes first so that the tokens taken from lifetime_, the frame listener's among them, are dead
  // before the members are torn down.
  lifetime_.reset();
  // The alert's buttons call back into this object.
  if (alertView_ && alertViewAlive_.alive()) alertView_->removeSelf();
  alertView_ = nullptr;
  // Cleared directly, not through setFocus(), so the field that had the focus gets no Ended event
  // during teardown.
  focus_ = nullptr;
  objects_.clear();
  graveyard_.clear();
}

EventLoop& NativeUi::loop() const {
  return stage_.loop();
}

Group& NativeUi::layer() const {
  return stage_.nativeLayer();
}

template <typename T, typename... Args>
T* NativeUi::adopt(Args&&... args) {
  auto obj = std::make_unique<T>(*this, std::forward<Args>(args)...);
  T* raw = obj.get();
  objects_.push_back(std::move(obj));
  // A new control never covers the alert that is up.
  if (alertView_) alertView_->toFront();
  return raw;
}

TextInput* NativeUi::addTextField(const TextInputOptions& options) {
  return adopt<TextInput>(NativeObject::Kind::TextField, options);
}

TextInput* NativeUi::addTextBox(const TextInputOptions& options) {
  return adopt<TextInput>(NativeObject::Kind::TextBox, options);
}

WebView* NativeUi::addWebView(const NativePlacement& place) {
  return adopt<WebView>(place);
}

MapView* NativeUi::addMapView(const NativePlacement& place) {
  return adopt<MapView>(place);
}

// Takes obj out of objects_ without destroying it. An object that is no longer listed is ignored,
// so a repeated call does nothing.
void NativeUi::release(NativeObject* obj) {
  auto it = std::find_if(objects_.begin(), objects_.end(),
                         [obj](const auto& p) { return p.get() == obj; });
  if (it == objects_.end()) return;
  // Read before removed_ is set: shown() is false for a removed object, and the notices below
  // would then be skipped.
  const bool wasShown = obj->shown();
  obj->removed_ = true;
  if (wasShown) {
    obj->stoppedShowing();
    objectStoppedShowing(obj);
  }
  obj->view_->removeSelf();
  // The ending listener may have reordered the list; look again.
  it = std::find_if(objects_.begin(), objects_.end(),
                    [obj](const auto& p) { return p.get() == obj; });
  if (it == objects_.end()) return;
  graveyard_.push_back(std::move(*it));
  objects_.erase(it);
}

void NativeUi::objectStoppedShowing(NativeObject* obj) {
  if (obj == focus_) setFocus(nullptr);
}

void NativeUi::setScreenShown(const DisplayObject* screen, bool shown) {
  if (!screen) return;
  // Gathers the pointers first, so that objects_ may change while the objects are being hidden or
  // shown.
  std::vector<NativeObject*> of;
  for (const auto& o : objects_)
    if (o->screen_ == screen) of.push_back(o.get());
  for (NativeObject* o : of)
    if (!o->removed()) o->setScreenShown(shown);
}

void NativeUi::removeScreen(const DisplayObject* screen) {
  if (!screen) return;
  std::vector<NativeObject*> of;
  for (const auto& o : objects_)
    if (o->screen_ == screen) of.push_back(o.get());
  for (NativeObject* o : of)
    o->removeSelf();
  std::erase_if(linked_, [screen](const LinkedScreen& l) { return l.screen == screen; });
}

bool NativeUi::linkScreen(const DisplayObject* screen) {
  // Dead entries go first. Otherwise a new screen allocated at the address of a destroyed one
  // would count as already linked.
  std::erase_if(linked_, [](const LinkedScreen& l) { return !l.alive.alive(); });
  for (const LinkedScreen& l : linked_)
    if (l.screen == screen) return false;
  linked_.push_back(LinkedScreen{screen, screen->token()});
  return true;
}

bool NativeUi::setFocus(TextInput* field) {
  if (field == focus_) return true;
  if (field && (field->removed() || !field->shown() || field->editable() == Editable::No ||
                !field->ownerAlive()))
    return false;
  // Lets this call notice a focus change made by the Ended listener. Say A has the focus and
  // setFocus(B) makes the generation 6; if A's listener calls setFocus(C), it becomes 7, and the
  // outer call stops and returns false because C holds the focus.
  const std::uint64_t generation = ++focusGeneration_;
  if (TextInput* old = focus_) {
    // Cleared before the layout and the event, so the old field draws without its caret and a
    // nested setFocus() cannot end it a second time.
    focus_ = nullptr;
    old->composition_.clear();
    old->layout();
    old->fire(EditPhase::Ended);
    // A listener moved the focus itself; its wish stands.
    if (generation != focusGeneration_) return focus_ == field;
  }
  if (!field) return true;
  // Checked again because the Ended listener may have removed or hidden the field. In that case
  // nothing has the focus.
  if (field->removed() || !field->shown()) return false;
  focus_ = field;
  field->layout();
  field->fire(EditPhase::Began);
  return true;
}

void NativeUi::typeText(std::string_view utf8) {
  if (keyboardBlocked()) return;
  focus_->insert(utf8);
}

void NativeUi::setComposition(std::string_view utf8) {
  if (keyboardBlocked()) return;
  focus_->compose(utf8);
}

void NativeUi::pressReturn() {
  if (keyboardBlocked()) return;
  focus_->returnKeyPressed();
}

void NativeUi::pressBackspace() {
  if (keyboardBlocked()) return;
  focus_->backspace();
}

void NativeUi::deliver(const char* label, const Token& owner, const std::function<void()>& fn) {
  if (!owner.alive() || !fn) return;
  ++depth_;
  loop().invoke(label, fn);
  --depth_;
}

void NativeUi::showShareSheet(const std::vector<std::string>& items) {
  std::string line = "share ";
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) line += " | ";
    // Only the logged copy is sanitized; the share handler gets the items unchanged.
    line += utf8::sanitize(items[i]);
  }
  log_.append(line);
  if (options_.share) options_.share(items);
}

void NativeUi::showSocialPopup(std::string_view /*service*/, std::string_view message,
                               const std::vector<std::string>& urls) {
  std::vector<std::string> items;
  items.emplace_back(message);
  items.insert(items.end(), urls.begin(), urls.end());
  showShareSheet(items);
}

namespace {

// Objects of an owner that has gone are left out; the next sweep takes them down.
template <typename T>
std::vector<T*> ofType(const std::vector<std::unique_ptr<NativeObject>>& objects) {
  std::vector<T*> out;
  for (const auto& o : objects)
    if (auto* t = dynamic_cast<T*>(o.get()); t && !o->removed() && o->ownerAlive())
      out.push_back(t);
  return out;
}

}  // namespace

// Includes text boxes, since both kinds are TextInput objects.
std::vector<TextInput*> NativeUi::fields() {
  return ofType<TextInput>(objects_);
}

std::vector<WebView*> NativeUi::webViews() {
  return ofType<WebView>(objects_);
}

std::vector<MapView*> NativeUi::mapViews() {
  return ofType<MapView>(objects_);
}

TextInput* NativeUi::findField(std::string_view part) {
  const std::vector<TextInput*> all = fields();
  // Searches from the newest field back. An empty part matches every field, so it gives the newest
  // one shown.
  for (auto it = all.rbegin(); it != all.rend(); ++it) {
    TextInput* f = *it;
    if (!f->shown()) continue;
    if (f->text().find(part) != std::string::npos ||
        f->placeholder().find(part) != std::string::npos)
      return f;
  }
  return nullptr;
}

void NativeUi::sweep() {
  if (depth_ > 0) return;
  if (current_ && !current_->owner.alive()) {
    current_.reset();
    if (alertView_) alertView_->removeSelf();
    alertView_ = nullptr;
  }
  // Done before the next alert is chosen, so an alert whose owner has gone is never put up.
  std::erase_if(queue_, [](const PendingAlert& a) { return !a.owner.alive(); });
  if (!current_) showNextAlert();

  std::vector<NativeObject*> orphans;
  for (const auto& o : objects_)
    if (!o->ownerAlive()) orphans.push_back(o.get());
  for (NativeObject* o : orphans)
    o->removeSelf();
  // Comes after the orphans are removed, so they are destroyed in this same sweep.
  if (depth_ == 0) graveyard_.clear();
}

}  // namespace engine
