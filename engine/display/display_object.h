#pragma once

#include <functional>
#include <string>

#include "engine/core/lifetime.h"
#include "engine/display/geometry.h"
#include "engine/display/touch_event.h"

namespace engine {

class Group;
class Stage;

// Listener for touches on an object, run on the event thread. Returns true when it handled
// the touch, which stops it; false lets it go on to the objects beneath.
using TouchListener = std::function<bool(TouchEvent&)>;

enum class HitTest { Normal, Always };

// A node of the display tree. Made only through Group::add<T>(...), owned by its group
// and destroyed by removeSelf(). Coordinates are content units in the parent's space.
// Every timer, tween or callback bound to token() stops when the object is removed.
// Event thread only, like the stage it belongs to.
//
// For a shape, (x, y) is where its anchor point lies; the anchor is a fraction of its
// size (0.5, 0.5 = centre, the default; 0, 0 = top-left). Groups have no anchor: their
// (x, y) is the origin of their children.
class DisplayObject {
 public:
  enum class Kind { Group, Container, Rect, Circle, Line, Text, Image, ImageSheet };

  DisplayObject(Stage& stage, Kind kind);
  virtual ~DisplayObject();
  DisplayObject(const DisplayObject&) = delete;
  DisplayObject& operator=(const DisplayObject&) = delete;

  Kind kind() const { return kind_; }
  Stage& stage() const { return stage_; }
  Group* parent() const { return parent_; }
  Token token() const { return lifetime_.token(); }
  const Lifetime& lifetime() const { return lifetime_; }

  // Detaches the object (and its children) at once and destroys it at the stage's next
  // collection point; everything bound to its token is dropped immediately.
  void removeSelf();
  bool removed() const { return removed_; }

  const std::string& name() const { return name_; }
  void setName(std::string name) { name_ = std::move(name); }

  double x() const { return x_; }
  double y() const { return y_; }
  void setX(double x);
  void setY(double y);
  void setPosition(double x, double y);
  double anchorX() const { return anchorX_; }
  double anchorY() const { return anchorY_; }
  void setAnchor(double ax, double ay);
  double alpha() const { return alpha_; }
  void setAlpha(double a);  // clamped to [0, 1]
  bool visible() const { return visible_; }
  void setVisible(bool v);
  double xScale() const { return xScale_; }
  double yScale() const { return yScale_; }
  void setScale(double sx, double sy);
  void setXScale(double sx) { setScale(sx, yScale_); }
  void setYScale(double sy) { setScale(xScale_, sy); }
  double rotation() const { return rotation_; }  // degrees, clockwise
  void setRotation(double degrees);

  // The unscaled size of the object's box. Groups report their children's extent.
  virtual double width() const { return 0; }
  virtual double height() const { return 0; }
  // Changes the box size where that means something (rects, images, containers,
  // circles: the diameter); other kinds ignore it.
  virtual void setWidth(double) {}
  virtual void setHeight(double) {}

  // Hit testing: invisible objects and objects with alpha 0 are not hit unless
  // HitTest::Always (an invisible tap area).
  HitTest hitTest() const { return hitTest_; }
  void setHitTest(HitTest h) { hitTest_ = h; }
  void setTouchListener(TouchListener fn) { touchListener_ = std::move(fn); }
  bool hasTouchListener() const { return static_cast<bool>(touchListener_); }
  const TouchListener& touchListener() const { return touchListener_; }

  // Moves this object to the front (drawn last) or back of its group.
  void toFront();
  void toBack();

  // Parent space <- local space (position, rotation, scale and anchor).
  Affine localTransform() const;
  // Content space <- local space.
  Affine contentTransform() const;
  Point localToContent(double x, double y) const { return contentTransform().apply({x, y}); }
  // Local space <- content space. NaN coordinates (inside no box) while the object or an
  // ancestor is scaled to nothing.
  Point contentToLocal(double x, double y) const;
  // Bounds of the object on the content area (axis aligned).
  virtual Bounds contentBounds() const;
  // Whether the content point (x, y) lies on the object's own shape (not its children).
  virtual bool hitsShape(double x, double y) const;
  // Whether the object is drawn and hit in its own right: visible with alpha > 0.
  bool shown() const { return visible_ && alpha_ > 0; }
  // Whether it hangs in its stage's tree under shown ancestors only, so that it is drawn
  // when shown itself. Objects of a hidden (parked) screen are not.
  bool onShownBranch() const;
  // Shown and on a shown branch: a change to it changes the picture.
  bool drawn() const { return shown() && onShownBranch(); }

 protected:
  // Marks the stage dirty when the object is drawn. Every setter that changes the picture
  // calls it; a change to an object that is not drawn costs no redraw.
  void changed();
  // The local box [0, width] x [0, height] before the anchor offset.
  virtual bool usesAnchor() const { return true; }

 private:
  friend class Group;
  // After visible or alpha changed from wasShown: marks the stage dirty when the object
  // was or is drawn.
  void shownChanged(bool wasShown);
  void markRemoved();
  // Marks the object removed (if it is not yet) and hands it from its parent to the stage.
  void detach();

  Stage& stage_;
  Kind kind_;
  Group* parent_ = nullptr;
  Lifetime lifetime_;
  bool removed_ = false;
  std::string name_;
  double x_ = 0, y_ = 0;
  double anchorX_ = 0.5, anchorY_ = 0.5;
  double alpha_ = 1;
  bool visible_ = true;
  double xScale_ = 1, yScale_ = 1;
  double rotation_ = 0;
  HitTest hitTest_ = HitTest::Normal;
  TouchListener touchListener_;
};

}  // namespace engine
