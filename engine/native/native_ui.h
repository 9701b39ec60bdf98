#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/lifetime.h"
#include "engine/device/keys.h"
#include "engine/native/alert.h"
#include "engine/native/map_view.h"
#include "engine/native/text_input.h"
#include "engine/native/web_view.h"

namespace engine {

class EventLoop;
class Group;
class PlatformLog;
class Stage;

struct NativeUiOptions {
  // Opens an address in the system browser (the device layer's openURL); returns whether
  // anything could open it. Empty: web views cannot open anything.
  std::function<bool(const std::string&)> openUrl{};
  // Hands shared items (a message, then links) to the platform's share sheet. Empty: nothing
  // can share, and sharing only logs.
  std::function<void(const std::vector<std::string>&)> share{};
};

// One app's native user interface: text fields and boxes, web and map views, alerts and
// sharing. It owns the native objects, keeps the keyboard focus (at most one field) and
// takes the keyboard input of the backends. Passed around, never global. Event thread only.
//
// Everything is drawn by display objects in the stage's native layer, above the scenes and
// overlays. An alert is modal over everything: while one is up, touches below it and
// keyboard input are swallowed. Alerts come up one at a time; one asked for while another is
// up waits its turn (first come, first shown), so no alert's answer is lost.
class NativeUi {
 public:
  NativeUi(Stage& stage, PlatformLog& log, NativeUiOptions options = {});
  ~NativeUi();
  NativeUi(const NativeUi&) = delete;
  NativeUi& operator=(const NativeUi&) = delete;

  Stage& stage() const { return stage_; }
  EventLoop& loop() const;
  PlatformLog& log() const { return log_; }
  Group& layer() const;

  // Native objects. Owned here; a pointer stays valid until the object has been removed
  // (removeSelf, its owner or screen gone) and the next frame has passed.
  TextInput* addTextField(const TextInputOptions& options);
  TextInput* addTextBox(const TextInputOptions& options);
  WebView* addWebView(const NativePlacement& place);
  MapView* addMapView(const NativePlacement& place);

  // Hides (or shows again) every object of one screen without touching their own
  // visibility flags: the scene side calls it when a screen starts to hide or an overlay
  // covers it, and when it shows again.
  void setScreenShown(const DisplayObject* screen, bool shown);
  // Removes every object of one screen (the screen is being destroyed).
  void removeScreen(const DisplayObject* screen);
  // Notes that screen follows its scene (see linkScene); false when it already did.
  bool linkScreen(const DisplayObject* screen);
  // Dies with this NativeUi.
  Token token() const { return lifetime_.token(); }

  // Keyboard focus. Gives it to field (a shown, editable field; returns false otherwise and
  // keeps the focus where it was), or takes it away with null. The field that loses the
  // focus gets Ended before the new one gets Began.
  bool setFocus(TextInput* field);
  void clearFocus() { setFocus(nullptr); }
  TextInput* focus() const { return focus_; }

  // Keyboard input from the backends, for the focused field; ignored without one and
  // while an alert is up. typeText commits text (and ends any composition).
  void typeText(std::string_view utf8);
  void setComposition(std::string_view utf8);
  void pressReturn();
  void pressBackspace();

  // Alerts. buttons: at least one (an alert without buttons gets "OK"). The callback runs
  // once, when the alert closes, while owner is alive; an alert whose owner goes is taken
  // down without a call.
  AlertId showAlert(std::string title, std::string message, std::vector<std::string> buttons,
                    AlertCallback callback, Token owner = {});
  // The alert that is up, if any.
  std::optional<AlertInfo> currentAlert() const;
  // Alerts waiting behind the one that is up.
  std::size_t queuedAlerts() const { return queue_.size(); }
  // Presses the first button of the alert that is up whose label equals label. False when
  // no alert is up or none has that label.
  bool pressAlertButton(std::string_view label);
  // Presses button `index` (from 1) of the alert that is up.
  bool pressAlertButtonAt(int index);
  // Closes the alert that is up as cancelled. False when none is up.
  bool cancelAlert();
  // Closes alert id (up or waiting) as cancelled.
  bool cancelAlert(AlertId id);
  // The hardware back key, asked before the app's key handlers: with an alert up, the key
  // is taken here (the release cancels the alert) and the answer is true.
  bool handleBackKey(KeyPhase phase);

  // Sharing. Both append "share <items joined by " | ">" to the platform log, then hand the
  // items to the options' share sheet when there is one.
  // The iOS share sheet with its items.
  void showShareSheet(const std::vector<std::string>& items);
  // The social share pop-up used elsewhere: the message, then the links.
  void showSocialPopup(std::string_view service, std::string_view message,
                       const std::vector<std::string>& urls);

  // Native objects that are there now (not removed, their owner alive), in the order they
  // were made. Listing them destroys nothing.
  std::vector<TextInput*> fields();
  std::vector<WebView*> webViews();
  std::vector<MapView*> mapViews();
  // The topmost shown field whose text or placeholder contains part, or null.
  TextInput* findField(std::string_view part);

  // Takes down objects and alerts whose owners have gone and destroys removed objects.
  // Runs every frame; safe to call at any point where no native listener is running.
  void sweep();

  // Runs a listener of a native object through the event loop. Internal to the layer.
  void deliver(const char* label, const Token& owner, const std::function<void()>& fn);
  const NativeUiOptions& options() const { return options_; }

 private:
  friend class NativeObject;
  struct PendingAlert {
    AlertInfo info;
    AlertCallback callback;
    Token owner;
  };

  template <typename T, typename... Args>
  T* adopt(Args&&... args);
  void release(NativeObject* obj);
  void objectStoppedShowing(NativeObject* obj);
  void showNextAlert();
  void buildAlertView();
  void closeAlert(AlertResult result);
  bool keyboardBlocked() const { return focus_ == nullptr || current_.has_value(); }

  Stage& stage_;
  PlatformLog& log_;
  NativeUiOptions options_;
  Lifetime lifetime_;
  std::vector<std::unique_ptr<NativeObject>> objects_;
  std::vector<std::unique_ptr<NativeObject>> graveyard_;
  TextInput* focus_ = nullptr;
  std::uint64_t focusGeneration_ = 0;
  int depth_ = 0;

  std::optional<PendingAlert> current_;
  std::deque<PendingAlert> queue_;
  AlertId nextAlert_ = 1;
  Group* alertView_ = nullptr;
  // The stage may go first and take the alert's drawing with it.
  Token alertViewAlive_;
  struct LinkedScreen {
    const DisplayObject* screen;
    Token alive;
  };
  std::vector<LinkedScreen> linked_;
};

}  // namespace engine
