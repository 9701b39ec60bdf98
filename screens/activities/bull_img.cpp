/*
 * Shows one picture on a black full-screen ground and lets fingers zoom and drag it. create()
 * turns multi-touch on, builds the layers and loads the chosen entry from the cache or by
 * download. onTouch() feeds each finger to ZoomGesture, which holds the scale and position without
 * touching any display object, and applyLayer() then copies them to the zoom layer. A lone, still
 * tap fades the back control in or out once it can no longer become a double tap. The touch
 * delivery found at the start is put back when the screen hides or is destroyed.
 */
#include "screens/activities/bull_img.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "engine/display/circle.h"
#include "engine/display/rect.h"
#include "engine/display/stage.h"
#include "engine/host/host.h"
#include "screens/title_bar.h"

namespace qinghe::screens {

namespace {

const engine::Color kWhite{1, 1, 1, 1};
const engine::Color kBlack{0, 0, 0, 1};
constexpr double kCounterMargin = 10;

double distance(engine::Point a, engine::Point b) {
  return std::hypot(a.x - b.x, a.y - b.y);
}

// The viewer's parameters as given, made whole: a table of at least the picture itself and an
// index inside it.
struct Entries {
  std::vector<std::string> table;
  std::size_t index = 1;
};

// Entries that are not strings are dropped before the index is applied, and "picIndex" is used
// when no entry is left. With three entries, an index of 5 becomes 3 and one of -2 becomes 1. The
// table stays empty if "picIndex" is missing too, so callers must check before indexing.
Entries entriesFrom(const engine::SceneParams& params) {
  Entries out;
  const auto text = [&](const char* key) -> std::string {
    const auto it = params.find(key);
    return it != params.end() && it->is_string() ? it->get<std::string>() : std::string();
  };
  if (const auto table = params.find("imgTable"); table != params.end() && table->is_array()) {
    for (const auto& entry : *table)
      if (entry.is_string()) out.table.push_back(entry.get<std::string>());
  }
  if (out.table.empty()) {
    const std::string own = text("picIndex");
    if (!own.empty()) out.table.push_back(own);
  }
  if (const auto index = params.find("index");
      index != params.end() && index->is_number_integer()) {
    // Read as signed, so a negative index is seen as such and does not wrap to a huge size_t.
    const auto wanted = index->get<long long>();
    out.index = wanted < 1 ? 1 : static_cast<std::size_t>(wanted);
  }
  // The inner max keeps the upper bound at 1 for an empty table; std::clamp is undefined when its
  // upper bound is below the lower.
  out.index = std::clamp<std::size_t>(out.index, 1, std::max<std::size_t>(out.table.size(), 1));
  return out;
}

// The name the backend knows a local picture by: the local name less its leading "v".
std::string backendName(const std::string& localName) {
  return localName.starts_with('v') ? localName.substr(1) : localName;
}

}  // namespace

// ZoomGesture.

ZoomGesture::ZoomGesture(engine::Point screenCentre, Release release)
    : screenCentre_(screenCentre),
      release_(release),
      position_(screenCentre),
      centre_(screenCentre) {}

void ZoomGesture::setFrame(engine::Size frame) {
  frame_ = frame;
  position_ = clamp(position_, scale_);
}

// How far the layer may move from the screen centre each way: half of what scaling adds to the
// picture. A 320 wide picture at scale 2 has 160 to either side; at scale 1 there is none, which
// pins it to the centre.
engine::Size ZoomGesture::slack(double s) const {
  return engine::Size{std::max(0.0, frame_.width * s / 2 - frame_.width / 2),
                      std::max(0.0, frame_.height * s / 2 - frame_.height / 2)};
}

engine::Point ZoomGesture::clamp(engine::Point p, double s) const {
  const engine::Size room = slack(s);
  return engine::Point{
      std::clamp(p.x, screenCentre_.x - room.width, screenCentre_.x + room.width),
      std::clamp(p.y, screenCentre_.y - room.height, screenCentre_.y + room.height)};
}

void ZoomGesture::setLayer(double s, engine::Point p) {
  // The scale is settled first because the room for the position depends on it.
  scale_ = std::max(1.0, s);
  position_ = clamp(p, scale_);
}

// The pointer goes into points_ and does not survive adding or erasing a point.
ZoomGesture::TrackingPoint* ZoomGesture::pointOf(engine::TouchId finger) {
  for (auto& point : points_)
    if (point.finger == finger) return &point;
  return nullptr;
}

// Looks only at points without a finger and takes the nearest one within kLingerReach.
ZoomGesture::TrackingPoint* ZoomGesture::lingeringNear(engine::Point p) {
  TrackingPoint* nearest = nullptr;
  for (auto& point : points_) {
    if (point.finger) continue;
    const double d = distance(point.position, p);
    if (d <= kLingerReach && (!nearest || d < distance(nearest->position, p))) nearest = &point;
  }
  return nearest;
}

// Must follow each change to the set of points. It makes the present centre and distances the new
// baseline, so the next move measures only real finger movement; without it, adding or lifting a
// finger would make the picture jump.
void ZoomGesture::recentre() {
  if (points_.empty()) return;
  engine::Point sum;
  for (const auto& point : points_) {
    sum.x += point.position.x;
    sum.y += point.position.y;
  }
  const auto n = static_cast<double>(points_.size());
  centre_ = engine::Point{sum.x / n, sum.y / n};
  for (auto& point : points_) {
    point.distance = distance(point.position, centre_);
    point.previousDistance = point.distance;
  }
}

ZoomGesture::Down ZoomGesture::fingerDown(engine::TouchId finger, engine::Point p,
                                          engine::TimeMs t) {
  // A finger that goes down again without having been lifted was cancelled meanwhile.
  if (std::find(fingers_.begin(), fingers_.end(), finger) != fingers_.end()) fingerUp(finger, true);
  fingers_.push_back(finger);
  // Measured from down to down, and only with no other finger on the screen, since this finger is
  // already in the list. Each down restarts the window, so a third quick tap counts as a double
  // tap again.
  const bool doubleTap = lastDown_ && t - *lastDown_ < kDoubleTapMs && fingers_.size() == 1;
  lastDown_ = t;

  TrackingPoint* lingering = release_ == Release::Linger ? lingeringNear(p) : nullptr;
  // Removes the point only if the previous down took up this same one. A double tap on an empty
  // spot also finds a lingering point, the one its first tap left, but that point was new then and
  // lastTakenUp_ is empty, so the zoom toggles instead.
  if (lingering && doubleTap && lastTakenUp_ == lingering->serial) {
    std::erase_if(points_, [&](const TrackingPoint& point) { return &point == lingering; });
    lastTakenUp_.reset();
    recentre();
    return Down::LingerRemoved;
  }

  Down result = Down::Tracked;
  if (doubleTap) {
    // Toggles its own flag and does not look at the scale a pinch has left. The position is kept
    // within the new room, so going back to scale 1 also recentres the picture.
    zoomed_ = !zoomed_;
    scale_ = zoomed_ ? kZoomedScale : 1;
    position_ = clamp(position_, scale_);
    result = Down::ZoomToggled;
  }
  if (lingering) {
    lingering->finger = finger;
    lingering->position = p;
    lastTakenUp_ = lingering->serial;
  } else {
    points_.push_back(TrackingPoint{finger, p, 0, 0, nextSerial_++});
    lastTakenUp_.reset();
  }
  recentre();
  return result;
}

// Pans by the movement of the centre, then scales about it. With fingers at x 100 and 200 and the
// layer at 160, moving the second to 300 shifts the centre from 150 to 200 and doubles both
// distances: the layer goes to 210, then to 200 + 10 * 2 = 220, and the same spots of the picture
// stay under both fingers.
void ZoomGesture::fingerMoved(engine::TouchId finger, engine::Point p) {
  TrackingPoint* moved = pointOf(finger);
  if (!moved) return;
  moved->position = p;

  engine::Point sum;
  for (const auto& point : points_) {
    sum.x += point.position.x;
    sum.y += point.position.y;
  }
  const auto n = static_cast<double>(points_.size());
  const engine::Point centre{sum.x / n, sum.y / n};

  // Each point's spread from the centre now against its spread from the centre of the last
  // step: with two fingers both ratios are the change of the distance between them.
  double spread = 0;
  int counted = 0;
  for (auto& point : points_) {
    point.previousDistance = point.distance;
    point.distance = distance(point.position, centre);
    // A point lying exactly on the centre has no ratio to give and would divide by zero.
    if (point.previousDistance > 0) {
      spread += point.distance / point.previousDistance;
      ++counted;
    }
  }
  const double factor = points_.size() >= 2 && counted > 0 ? spread / counted : 1;
  // At the lower limit less is applied than the fingers asked for: scale 1.2 with factor 0.5 stops
  // at 1, a change of about 0.83.
  const double newScale = std::max(1.0, scale_ * factor);
  // The layer scales about the centre by what the scale actually changed.
  const double applied = newScale / scale_;
  engine::Point position{position_.x + centre.x - centre_.x, position_.y + centre.y - centre_.y};
  position = engine::Point{centre.x + (position.x - centre.x) * applied,
                           centre.y + (position.y - centre.y) * applied};
  scale_ = newScale;
  position_ = clamp(position, scale_);
  centre_ = centre;
}

void ZoomGesture::fingerUp(engine::TouchId finger, bool cancelled) {
  const auto down = std::find(fingers_.begin(), fingers_.end(), finger);
  if (down == fingers_.end()) return;
  fingers_.erase(down);
  // A finger whose down removed a lingering point tracks nothing.
  const auto it = std::find_if(points_.begin(), points_.end(),
                               [&](const TrackingPoint& point) { return point.finger == finger; });
  if (it == points_.end()) return;
  // A lingering point still counts in the centre and the spread, so a single finger moved against
  // it pinches.
  if (release_ == Release::Linger && !cancelled)
    it->finger.reset();
  else
    points_.erase(it);
  recentre();
}

// BullImgScene.

void BullImgScene::create(const engine::SceneParams& params) {
  addToBack();
  engine::Host& host = app().host();
  // Has to be read before enable() changes it.
  deliveryBefore_ = host.multiTouch().delivery();
  host.multiTouch().enable();
  keyHandler_ = host.keys().addHandler([this](const engine::KeyEvent& e) { return onKey(e); },
                                       token(), "bull_img back key");

  const double width = stage().contentWidth();
  const double height = stage().contentHeight();
  const engine::Point centre{width / 2, height / 2};
  gesture_.emplace(centre, host.device().isSimulator() ? ZoomGesture::Release::Linger
                                                       : ZoomGesture::Release::Remove);

  // The black ground takes every finger that the back control does not.
  auto* ground = view().add<engine::Rect>(width, height, kBlack);
  ground->setAnchor(0, 0);
  ground->setName("bull_img ground");
  ground->setTouchListener([this](engine::TouchEvent& e) { return onTouch(e); });
  layer_ = view().add<engine::Group>();
  layer_->setName("bull_img zoom layer");
  layer_->setPosition(centre.x, centre.y);
  lingering_ = view().add<engine::Group>();
  lingering_->setName("bull_img lingering points");

  const Entries entries = entriesFrom(params);
  buildBand(width, titleBarHeight(stage()),
            std::to_string(entries.index) + "/" + std::to_string(entries.table.size()));
  if (!entries.table.empty()) showEntry(entries.table[entries.index - 1]);
}

void BullImgScene::buildBand(double width, double bandHeight, const std::string& counterText) {
  const app::VerticalGradient& shadow = myapp().shadowPaint;
  auto* band = view().add<engine::Rect>(width, bandHeight,
                                        engine::Paint::gradient(shadow.top, shadow.bottom));
  band->setAnchor(0, 0);
  band->setName("bull_img band");

  back_ = view().add<engine::Button>(engine::ButtonOptions{
      .width = kTitleButtonTapWidth, .height = bandHeight, .onPress = [this] { leave(); }});
  back_->setName("back");
  auto* icon = back_->add<engine::Image>("images/back.png", kTitleIconSize, kTitleIconSize);
  icon->setPosition(kTitleButtonTapWidth / 2, bandHeight / 2);
  // While hidden the control lets touches through to the picture, at once.
  back_->setTouchListener([this, press = back_->touchListener()](engine::TouchEvent& e) {
    // A hidden control still handles a touch it already holds, so a press begun before it was
    // hidden can finish.
    if (!backShown_ && e.focus->focus(e.id) != back_) return false;
    return press(e);
  });

  counter_ = view().add<engine::Text>(
      counterText,
      engine::TextStyle{.size = 14, .color = kWhite, .emboss = engine::Emboss::Embossed});
  counter_->setAnchor(1, 0.5);
  counter_->setPosition(width - kCounterMargin, bandHeight / 2);
  counter_->setName("bull_img counter");
}

void BullImgScene::showEntry(const std::string& file) {
  // The cache is asked by the local name, the backend by the name without "v". A cached picture
  // appears at once, a downloaded one fades in; a failed download leaves the ground black.
  if (auto cached = api().cachedImage(file)) {
    showPicture(*cached, false);
    return;
  }
  api().activityImage(backendName(file), token(),
                      [this](services::Result<services::ImageFile> got) {
                        if (got) showPicture(*got, true);
                      });
}

void BullImgScene::showPicture(const services::ImageFile& file, bool fadeIn) {
  if (picture_) return;
  auto* image = layer_->add<engine::Image>(file.fileName, 0, 0, file.directory);
  // The pixel sizes must be positive because the aspect ratio divides by them.
  if (!image->loaded() || image->pixelWidth() <= 0 || image->pixelHeight() <= 0) {
    image->removeSelf();
    return;
  }
  // The screen's width, unless that would make the picture taller than the screen: then its
  // height, so that every part of it can be seen.
  const double width = stage().contentWidth();
  const double height = stage().contentHeight();
  const double aspect = static_cast<double>(image->pixelHeight()) / image->pixelWidth();
  // On a 320 by 480 screen, 600 by 400 pixels give 320 by about 213; 400 by 800 would give 320 by
  // 640 and so becomes 240 by 480.
  engine::Size size{width, width * aspect};
  if (size.height > height) size = engine::Size{height / aspect, height};
  image->setSize(size.width, size.height);
  image->setPosition(0, 0);
  image->setName("bull_img picture");
  picture_ = image;
  gesture_->setFrame(size);
  applyLayer();
  if (fadeIn) {
    image->setAlpha(0);
    tween(image, {{engine::Prop::Alpha, 1}}, {.duration = kPictureFadeMs, .label = "picture in"});
  }
}

bool BullImgScene::onTouch(engine::TouchEvent& e) {
  const engine::Point p{e.x, e.y};
  switch (e.phase) {
    case engine::TouchPhase::Began: {
      e.focus->setFocus(e.id, e.target);
      // Any new touch withdraws the waiting toggle: it may be the second half of a double tap or
      // the start of a drag.
      if (pendingToggle_) loop().cancel(*pendingToggle_);
      pendingToggle_.reset();
      const ZoomGesture::Down down = gesture_->fingerDown(e.id, p, e.time);
      Touch touch{p, e.time};
      touch.doubleTap = down != ZoomGesture::Down::Tracked;
      // Once two fingers have been down together neither counts as a tap, even if one is lifted
      // well before the other.
      if (gesture_->fingersDown() > 1) {
        touch.alone = false;
        for (auto& [id, other] : touches_)
          other.alone = false;
      }
      touches_[e.id] = touch;
      break;
    }
    case engine::TouchPhase::Moved:
      gesture_->fingerMoved(e.id, p);
      if (auto it = touches_.find(e.id); it != touches_.end() && engine::movedPastSlop(e))
        it->second.moved = true;
      break;
    case engine::TouchPhase::Ended:
    case engine::TouchPhase::Cancelled: {
      const bool ended = e.phase == engine::TouchPhase::Ended;
      if (ended) gesture_->fingerMoved(e.id, p);
      // A finger lifted off the screen could never be tapped again: it does not linger.
      const bool onScreen =
          p.x >= 0 && p.y >= 0 && p.x <= stage().contentWidth() && p.y <= stage().contentHeight();
      gesture_->fingerUp(e.id, !ended || !onScreen);
      const auto it = touches_.find(e.id);
      if (it == touches_.end()) break;
      const Touch touch = it->second;
      touches_.erase(it);
      if (ended && touch.alone && !touch.moved && !touch.doubleTap) {
        // A tap: it toggles the back control unless a second tap makes it a double tap.
        const engine::TimeMs wait =
            std::max<engine::TimeMs>(0, touch.downAt + ZoomGesture::kDoubleTapMs - e.time);
        // Waits out the rest of the double-tap window, counted from the down: a tap held for 100
        // ms waits kDoubleTapMs - 100, and one held longer than the window toggles without delay.
        pendingToggle_ = after(
            wait,
            [this] {
              pendingToggle_.reset();
              toggleBackControl();
            },
            "bull_img back control toggle");
      }
      break;
    }
  }
  applyLayer();
  return true;
}

void BullImgScene::applyLayer() {
  const double s = gesture_->scale();
  layer_->setScale(s, s);
  layer_->setPosition(gesture_->position().x, gesture_->position().y);
  showLingering();
}

// The marks are rebuilt from the points on every call and lie outside the zoom layer, so they stay
// at screen positions and keep their size.
void BullImgScene::showLingering() {
  lingering_->clear();
  for (const auto& point : gesture_->points()) {
    if (point.finger) continue;
    auto* mark = lingering_->add<engine::Circle>(kLingerMarkRadius, kWhite.withAlpha(0.35));
    mark->setStroke(kWhite.withAlpha(0.8), 1);
    mark->setPosition(point.position.x, point.position.y);
  }
}

void BullImgScene::toggleBackControl() {
  backShown_ = !backShown_;
  // A fade still running would otherwise go on changing the alpha against the new one.
  tweens().cancelAll(back_);
  tween(back_, {{engine::Prop::Alpha, backShown_ ? 1.0 : 0.0}},
        {.duration = kBackFadeMs, .label = "back control fade"});
}

bool BullImgScene::onKey(const engine::KeyEvent& event) {
  if (event.keyName != "back" || manager().currentSceneName() != name()) return false;
  // Both phases of the key are taken, but only its release leaves.
  if (event.phase == engine::KeyPhase::Up) leave();
  return true;
}

void BullImgScene::leave() {
  // The back control and the back key both end here; the second call must not leave again.
  if (leaving_) return;
  leaving_ = true;
  // Not the last entry: it leaves for the last one all the same.
  leaveTo(previousScreen());
}

void BullImgScene::show(engine::Phase phase, const engine::SceneParams&) {
  if (phase != engine::Phase::Will) return;
  app().closeAd();
  // Needed again because hide() has put the earlier delivery back.
  app().host().multiTouch().enable();
}

void BullImgScene::hide(engine::Phase phase) {
  if (phase == engine::Phase::Will) restoreTouchDelivery();
}

void BullImgScene::destroy() {
  // Repeating this after hide() is harmless, since it sets the same remembered value.
  restoreTouchDelivery();
  if (keyHandler_) app().host().keys().removeHandler(*keyHandler_);
  keyHandler_.reset();
}

void BullImgScene::restoreTouchDelivery() {
  app().host().multiTouch().set(deliveryBefore_);
}

}  // namespace qinghe::screens
