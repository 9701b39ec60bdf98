#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/shell/app.h"
#include "app/shell/screen.h"
#include "engine/core/clock.h"
#include "engine/device/keys.h"
#include "engine/device/multitouch.h"
#include "engine/display/geometry.h"
#include "engine/display/group.h"
#include "engine/display/image.h"
#include "engine/display/text.h"
#include "engine/widgets/button.h"
#include "services/backend_api.h"

namespace qinghe::screens {

// The fingers on the bulletin picture and the zoom layer they move, in content units: a pure
// value without display objects. The layer's scale never goes below 1, and its position stays
// where the picture at that scale still covers its frame (the picture's unscaled box, centred
// on the screen). Event thread only.
class ZoomGesture {
 public:
  // A second finger-down less than this after the one before, with no other finger down, is
  // a double tap.
  static constexpr engine::TimeMs kDoubleTapMs = 500;
  static constexpr double kZoomedScale = 1.5;
  // How near a finger must come down to a lingering point to take it up.
  static constexpr double kLingerReach = 20;

  // What stays of a finger after its release: nothing on a device; on the simulator its
  // point lingers where it was lifted, to stand in for a second finger.
  enum class Release { Remove, Linger };

  // What a finger-down did besides counting the finger.
  enum class Down { Tracked, ZoomToggled, LingerRemoved };

  struct TrackingPoint {
    // The finger that holds it; none while it lingers.
    std::optional<engine::TouchId> finger;
    engine::Point position;
    // From the gesture centre, and the value at the step before.
    double distance = 0;
    double previousDistance = 0;
    // A number of its own, for as long as it exists.
    std::uint64_t serial = 0;
  };

  ZoomGesture(engine::Point screenCentre, Release release);

  // The picture's unscaled size, centred on the screen. Without one (0 x 0) the layer is
  // pinned to the centre.
  void setFrame(engine::Size frame);
  engine::Size frame() const { return frame_; }

  // A finger goes down at p at time t. A double tap flips between scale 1 and kZoomedScale
  // (the position only as far as the frame demands); on the simulator a double tap on a
  // lingering point removes it instead.
  Down fingerDown(engine::TouchId finger, engine::Point p, engine::TimeMs t);
  // A tracked finger moves: the layer follows the centroid of the points, scaled by how far
  // they spread, about it. Points that were on the centre (distance 0) do not count towards
  // the spread. Untracked fingers are ignored.
  void fingerMoved(engine::TouchId finger, engine::Point p);
  // A tracked finger is lifted (or, with cancelled, its touch was taken away: the point goes
  // even on the simulator).
  void fingerUp(engine::TouchId finger, bool cancelled = false);

  // Puts the layer at scale s (at least 1) and position p, clamped to the frame.
  void setLayer(double s, engine::Point p);
  double scale() const { return scale_; }
  engine::Point position() const { return position_; }
  // The farthest the layer may lie from the screen's centre at scale s, each way.
  engine::Size slack(double s) const;

  bool zoomed() const { return zoomed_; }
  int fingersDown() const { return static_cast<int>(fingers_.size()); }
  engine::Point gestureCentre() const { return centre_; }
  const std::vector<TrackingPoint>& points() const { return points_; }

 private:
  TrackingPoint* pointOf(engine::TouchId finger);
  TrackingPoint* lingeringNear(engine::Point p);
  // The centroid of the points; each point's distance is measured from it.
  void recentre();
  engine::Point clamp(engine::Point p, double s) const;

  engine::Point screenCentre_;
  Release release_;
  engine::Size frame_{};
  double scale_ = 1;
  engine::Point position_;
  std::vector<TrackingPoint> points_;
  engine::Point centre_;
  // The fingers down now, tracked or not.
  std::vector<engine::TouchId> fingers_;
  std::optional<engine::TimeMs> lastDown_;
  // The lingering point that the last finger-down took up, for its double tap.
  std::optional<std::uint64_t> lastTakenUp_;
  std::uint64_t nextSerial_ = 1;
  bool zoomed_ = false;
};

// `bull_img`, the bulletin image viewer: one activity picture on black, full screen, in a
// zoom layer that two fingers pinch and one or two move, and a double tap zooms to 1.5 and
// back. Along the top the shadow band with the back control and the counter
// `index`/entries. Opened with `picIndex`, `imgTable` and `index` (from 1); the picture is
// entry `index` of `imgTable` in the temporary directory, downloaded first when missing.
//
// While it exists it takes the back key itself, so that one release leaves it by one step,
// and multi-touch is on while it is shown. A tap elsewhere than the back control hides or
// shows the back control, once no second tap has followed within the double-tap time.
class BullImgScene final : public app::Screen {
 public:
  // The back control's fade.
  static constexpr engine::TimeMs kBackFadeMs = 200;
  // The downloaded picture's fade-in.
  static constexpr engine::TimeMs kPictureFadeMs = 200;
  static constexpr double kLingerMarkRadius = 10;

  using Screen::Screen;
  void create(const engine::SceneParams& params) override;
  void show(engine::Phase phase, const engine::SceneParams& params) override;
  void hide(engine::Phase phase) override;
  void destroy() override;

  // For tests.
  const ZoomGesture& gesture() const { return *gesture_; }
  engine::Group* zoomLayer() const { return layer_; }
  // Null until a picture is shown.
  engine::Image* picture() const { return picture_; }
  engine::Button* backControl() const { return back_; }
  bool backControlShown() const { return backShown_; }
  engine::Text* counter() const { return counter_; }

 private:
  struct Touch {
    engine::Point start;
    engine::TimeMs downAt = 0;
    // No other finger was down while it was; it did not move past the slop; its finger-down
    // was not a double tap.
    bool alone = true;
    bool moved = false;
    bool doubleTap = false;
  };

  void buildBand(double width, double bandHeight, const std::string& counterText);
  void showEntry(const std::string& file);
  void showPicture(const services::ImageFile& file, bool fadeIn);
  bool onTouch(engine::TouchEvent& e);
  bool onBackControlTouch(engine::TouchEvent& e, const engine::TouchListener& press);
  void applyLayer();
  void showLingering();
  void toggleBackControl();
  bool onKey(const engine::KeyEvent& event);
  void leave();
  void restoreTouchDelivery();

  std::optional<ZoomGesture> gesture_;
  engine::Group* layer_ = nullptr;
  engine::Image* picture_ = nullptr;
  engine::Group* lingering_ = nullptr;
  engine::Button* back_ = nullptr;
  engine::Text* counter_ = nullptr;
  bool backShown_ = true;
  std::map<engine::TouchId, Touch> touches_;
  std::optional<engine::TimerId> pendingToggle_;
  std::optional<engine::KeyHandlerId> keyHandler_;
  engine::TouchDelivery deliveryBefore_ = engine::TouchDelivery::SingleTouch;
  bool leaving_ = false;
};

}  // namespace qinghe::screens
