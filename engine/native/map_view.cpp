/*
 * Draws a map as a flat face with a grid, markers and a coordinate line, and turns taps into
 * latitude and longitude. The setters store the new type, region or marker list first and then
 * call layout(), which rebuilds the grid and pins from that state. project() and placeAt() are
 * opposite linear mappings over the same region and box: layout() places markers with the first,
 * and handleTouch() reports taps with the second.
 */
#include "engine/native/map_view.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/core/utf8.h"
#include "engine/display/circle.h"
#include "engine/display/group.h"
#include "engine/display/image.h"
#include "engine/display/line.h"
#include "engine/display/rect.h"
#include "engine/display/stage.h"
#include "engine/display/text.h"
#include "engine/native/native_ui.h"

namespace engine {

namespace {

// project() divides by the spans, so setRegion() never stores one below this.
constexpr double kMinSpan = 1e-6;
// Cells along each side; layout() draws only the 3 inner lines each way.
constexpr int kGridCells = 4;
constexpr double kMarkerHeight = 32;

bool finite(double v) {
  return std::isfinite(v);
}

// Satellite and Hybrid share one set of colours, here and in gridColor().
Color faceColor(MapType type) {
  return type == MapType::Standard ? Color::hex(0xECE8DF) : Color::hex(0x4A6340);
}

Color gridColor(MapType type) {
  return type == MapType::Standard ? Color::hex(0xD6D0C4) : Color::hex(0x6B8560);
}

// snprintf cuts the text to the buffer, which matters because setRegion() accepts a finite
// longitude of any size.
std::string coordinateText(double lat, double lon) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.6f, %.6f", lat, lon);
  return buf;
}

}  // namespace

std::string_view mapTypeName(MapType type) {
  switch (type) {
    case MapType::Standard:
      return "standard";
    case MapType::Satellite:
      return "satellite";
    case MapType::Hybrid:
      return "hybrid";
  }
  // Reached only by a value that is none of the enumerators.
  return "standard";
}

MapView::MapView(NativeUi& ui, const NativePlacement& place)
    : NativeObject(ui, Kind::MapView, place) {
  clip_ = view().add<Container>(width(), height());
  clip_->setAnchor(0, 0);
  face_ = clip_->add<Rect>(width(), height(), faceColor(type_));
  face_->setAnchor(0, 0);
  face_->setTouchListener([this](TouchEvent& ev) { return handleTouch(ev); });
  grid_ = clip_->add<Group>();
  pins_ = clip_->add<Group>();
  TextStyle cs;
  cs.size = 10;
  cs.color = Color::hex(0x5D5D5D);
  coords_ = clip_->add<Text>("", cs);
  coords_->setAnchor(0, 1);
  // Needs every child made above, so it comes last; the base class has already set the size.
  layout();
}

MapView::~MapView() = default;

void MapView::setMapType(MapType type) {
  type_ = type;
  layout();
}

void MapView::setRegion(const MapRegion& r) {
  // Checked before anything is stored, so a refused region leaves the old one whole. A NaN would
  // otherwise pass through clamp and max unchanged.
  if (!finite(r.latitude) || !finite(r.longitude) || !finite(r.latitudeSpan) ||
      !finite(r.longitudeSpan))
    return;
  region_.latitude = std::clamp(r.latitude, -90.0, 90.0);
  region_.longitude = r.longitude;
  // The sign of a span is dropped: -0.5 is stored as 0.5, and 0 as 1e-6.
  region_.latitudeSpan = std::max(std::abs(r.latitudeSpan), kMinSpan);
  region_.longitudeSpan = std::max(std::abs(r.longitudeSpan), kMinSpan);
  layout();
}

MarkerId MapView::addMarker(const MapMarker& marker) {
  if (!finite(marker.latitude) || !finite(marker.longitude)) return 0;
  MapMarker m = marker;
  m.title = utf8::sanitize(m.title);
  // Ids start at 1 and are not reused after a removal, which leaves 0 free to mean refused.
  const MarkerId id = nextMarker_++;
  markers_.push_back(PlacedMarker{id, std::move(m)});
  layout();
  return id;
}

bool MapView::removeMarker(MarkerId id) {
  const auto n = std::erase_if(markers_, [id](const PlacedMarker& p) { return p.id == id; });
  if (n > 0) layout();
  return n > 0;
}

void MapView::removeAllMarkers() {
  markers_.clear();
  layout();
}

// Linear, with y falling as latitude rises because screen y grows downwards. With a box 200 wide
// centred on x 160 and a span of 0.01, a longitude 0.005 east of the centre gives 160 + 0.5 * 200
// = 260, the right edge. Places outside the region land outside the box.
Point MapView::project(double latitude, double longitude) const {
  const Bounds b = bounds();
  const double cx = (b.xMin + b.xMax) / 2, cy = (b.yMin + b.yMax) / 2;
  return Point{cx + (longitude - region_.longitude) / region_.longitudeSpan * width(),
               cy - (latitude - region_.latitude) / region_.latitudeSpan * height()};
}

MapTapEvent MapView::placeAt(double x, double y) const {
  const Bounds b = bounds();
  const double cx = (b.xMin + b.xMax) / 2, cy = (b.yMin + b.yMax) / 2;
  // A box with no width or height would divide by zero; 1 keeps the result finite.
  const double w = width() > 0 ? width() : 1, h = height() > 0 ? height() : 1;
  return MapTapEvent{region_.latitude - (y - cy) / h * region_.latitudeSpan,
                     region_.longitude + (x - cx) / w * region_.longitudeSpan};
}

bool MapView::handleTouch(const TouchEvent& ev) {
  if (ev.phase == TouchPhase::Began) {
    // With the focus on face_, the end of the touch arrives here even when the finger lifts
    // elsewhere, hence the bounds check below.
    ev.focus->setFocus(ev.id, face_);
  } else if (ev.phase == TouchPhase::Ended) {
    ev.focus->releaseFocus(ev.id);
    if (bounds().contains(ev.x, ev.y) && tapListener_) {
      const MapTapEvent tap = placeAt(ev.x, ev.y);
      ui().deliver("map tap listener", owner(), [&] { tapListener_(tap); });
    }
  }
  return true;
}

void MapView::layout() {
  if (removed()) return;
  const double w = width(), h = height();
  clip_->setWidth(w);
  clip_->setHeight(h);
  face_->setSize(w, h);
  face_->setFill(faceColor(type_));

  grid_->clear();
  const Color gc = gridColor(type_);
  for (int i = 1; i < kGridCells; ++i) {
    const double gx = w * i / kGridCells, gy = h * i / kGridCells;
    grid_->add<Line>(std::vector<Point>{{gx, 0}, {gx, h}}, gc, 1);
    grid_->add<Line>(std::vector<Point>{{0, gy}, {w, gy}}, gc, 1);
  }

  // Markers, drawn in the map's own space (its top-left is the origin).
  pins_->clear();
  const Bounds b = bounds();
  for (const PlacedMarker& p : markers_) {
    const Point c = project(p.marker.latitude, p.marker.longitude);
    const double px = c.x - b.xMin, py = c.y - b.yMin;
    double top = py;
    Image* pin = nullptr;
    if (!p.marker.image.empty()) pin = pins_->add<Image>(p.marker.image);
    if (pin && pin->loaded()) {
      // Pictures are drawn kMarkerHeight tall, whatever their pixel size.
      const double ratio =
          pin->pixelHeight() > 0 ? static_cast<double>(pin->pixelWidth()) / pin->pixelHeight() : 1;
      // A 64 x 128 picture becomes 16 x 32; the bottom-centre anchor then puts its foot on the
      // place.
      pin->setSize(kMarkerHeight * ratio, kMarkerHeight);
      pin->setAnchor(0.5, 1);
      pin->setPosition(px, py);
      top = py - pin->height();
    } else {
      // The picture did not load, so its object is dropped and a dot takes its place.
      if (pin) pin->removeSelf();
      Circle* dot = pins_->add<Circle>(6, Color::hex(0xE53935));
      dot->setStroke(Color{1, 1, 1, 1}, 2);
      // Raised by its radius of 6, so the bottom of the circle touches the place.
      dot->setPosition(px, py - 6);
      top = py - 12;
    }
    if (!p.marker.title.empty()) {
      TextStyle ts;
      ts.size = 11;
      Text* title = pins_->add<Text>(p.marker.title, ts);
      title->setAnchor(0.5, 1);
      title->setPosition(px, top - 3);
      // Sized from the measured title, so it has to be made second and the title brought back in
      // front. The title's foot is at top - 3 and the plate's at top - 1, which leaves 2 units
      // above and below the text and 4 at each side.
      Rect* plate = pins_->add<Rect>(title->width() + 8, title->height() + 4, Color{1, 1, 1, 0.9});
      plate->setCornerRadius(3);
      plate->setAnchor(0.5, 1);
      plate->setPosition(px, top - 1);
      title->toFront();
    }
  }

  coords_->setText(coordinateText(region_.latitude, region_.longitude));
  coords_->setPosition(4, h - 3);
  coords_->toFront();
}

}  // namespace engine
