#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/input/touch.h"
#include "engine/native/native_object.h"

namespace engine {

class Container;
class Group;
class Rect;
class Text;

enum class MapType { Standard, Satellite, Hybrid };

// "standard", "satellite" or "hybrid".
std::string_view mapTypeName(MapType type);

// The area shown: its centre and how many degrees it spans each way.
struct MapRegion {
  double latitude = 0, longitude = 0;
  double latitudeSpan = 0.01, longitudeSpan = 0.01;
};

using MarkerId = std::uint64_t;

struct MapMarker {
  double latitude = 0, longitude = 0;
  std::string title{};
  // A picture file (relative to the stage's resource root); its foot points at the place.
  std::string image{};
};

// Where a tap on the map fell.
struct MapTapEvent {
  double latitude = 0, longitude = 0;
};

// A map. This machine has no map tiles, so the view draws a neutral map face: a grid, the
// markers at their places with their titles, and the coordinates of the region's centre.
class MapView final : public NativeObject {
 public:
  MapView(NativeUi& ui, const NativePlacement& place);
  ~MapView() override;

  MapType mapType() const { return type_; }
  void setMapType(MapType type);
  const MapRegion& region() const { return region_; }
  // Latitudes are clamped to [-90, 90], spans to at least 1e-6 degrees; a region with a
  // value that is not a finite number is ignored.
  void setRegion(const MapRegion& region);

  // Markers with coordinates that are not finite numbers are refused (id 0).
  MarkerId addMarker(const MapMarker& marker);
  bool removeMarker(MarkerId id);
  void removeAllMarkers();
  struct PlacedMarker {
    MarkerId id;
    MapMarker marker;
  };
  const std::vector<PlacedMarker>& markers() const { return markers_; }

  // Runs on each tap (a touch that ends on the map) while the owner is alive.
  void setTapListener(std::function<void(const MapTapEvent&)> listener) {
    tapListener_ = std::move(listener);
  }

  // The content point of a place, and the place at a content point.
  Point project(double latitude, double longitude) const;
  MapTapEvent placeAt(double x, double y) const;

 protected:
  void layout() override;

 private:
  bool handleTouch(const TouchEvent& ev);

  MapType type_ = MapType::Standard;
  MapRegion region_{};
  std::vector<PlacedMarker> markers_;
  MarkerId nextMarker_ = 1;
  std::function<void(const MapTapEvent&)> tapListener_;
  Container* clip_ = nullptr;
  Rect* face_ = nullptr;
  Group* grid_ = nullptr;
  Group* pins_ = nullptr;
  Text* coords_ = nullptr;
};

}  // namespace engine
