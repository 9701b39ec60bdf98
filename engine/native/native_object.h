#pragma once

#include "engine/core/lifetime.h"
#include "engine/display/geometry.h"

namespace engine {

class DisplayObject;
class Group;
class NativeUi;

// Where a native object sits and what it belongs to.
struct NativePlacement {
  // The centre of the object, in content units, as for shapes.
  double x = 160, y = 240;
  double width = 200, height = 30;
  // The object goes (without calling its listeners) once the owner has gone.
  Token owner{};
  // The screen's display group, when the object belongs to a screen: the object goes with
  // that group, and NativeUi::setScreenShown hides and shows every object of the screen.
  const DisplayObject* screen = nullptr;
};

// A control that floats above the whole display tree, as native controls do on a phone.
// Made and owned by a NativeUi and drawn by display objects in the stage's native layer.
// Event thread only.
class NativeObject {
 public:
  enum class Kind { TextField, TextBox, WebView, MapView };

  virtual ~NativeObject();
  NativeObject(const NativeObject&) = delete;
  NativeObject& operator=(const NativeObject&) = delete;

  Kind kind() const { return kind_; }
  NativeUi& ui() const { return ui_; }
  const Token& owner() const { return owner_; }
  const DisplayObject* screen() const { return screen_; }

  // Takes the object off the native layer at once; the object itself is destroyed at the
  // next safe point, so a listener may remove the object it is called for.
  void removeSelf();
  bool removed() const { return removed_; }
  // Whether the owner and the screen are still there.
  bool ownerAlive() const;

  // The object's own visibility flag.
  void setVisible(bool visible);
  bool visible() const { return visible_; }
  // Drawn: its own flag is set, its screen is shown, and it has not been removed.
  bool shown() const { return visible_ && screenShown_ && !removed_; }

  void setPosition(double x, double y);
  void setSize(double width, double height);
  double x() const { return x_; }
  double y() const { return y_; }
  double width() const { return w_; }
  double height() const { return h_; }
  // The object's box on the content area.
  Bounds bounds() const;

  // The display objects that draw it (a group in the native layer, at the box's top-left).
  Group& view() const { return *view_; }

 protected:
  NativeObject(NativeUi& ui, Kind kind, const NativePlacement& place);
  // Redraws the children of view() after a change of size or content.
  virtual void layout() = 0;
  // Called when the object stops being shown (hidden, screen hidden or removed).
  virtual void stoppedShowing() {}

 private:
  friend class NativeUi;
  void setScreenShown(bool shown);
  void applyShown(bool wasShown);

  NativeUi& ui_;
  Kind kind_;
  Token owner_;
  const DisplayObject* screen_;
  Token screenToken_;
  Group* view_ = nullptr;
  Token viewToken_;
  double x_, y_, w_, h_;
  bool visible_ = true;
  bool screenShown_ = true;
  bool removed_ = false;
};

}  // namespace engine
