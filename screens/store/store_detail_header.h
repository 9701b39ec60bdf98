#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "app/shell/app.h"
#include "engine/display/group.h"
#include "engine/display/image.h"
#include "engine/display/rect.h"
#include "engine/native/map_view.h"
#include "services/records.h"

namespace qinghe::screens {

// What the header band of the store page shows.
enum class HeaderKind { None, SimulatorPanel, Video, Map };

// The simulator panel in the platform's simulator; else the first video when `mname` has
// one; else the map.
HeaderKind headerKindFor(bool simulator, const services::StoreDetail& record);

// The position in `q` (latitude "+" longitude); nothing when either is not a number.
struct StorePosition {
  double latitude = 0, longitude = 0;
};
std::optional<StorePosition> positionOf(std::string_view q);

// The header band of the store page: between the title bar and the body, full width and
// 9/16 of the width tall. Built once the record has arrived; its media then follow
// setVisible, and everything it made goes with remove() or with its scene. Bound to its
// scene: downloads, timers and taps never run after the scene has gone. Event thread only.
class StoreDetailHeader {
 public:
  static constexpr engine::TimeMs kMarkerDelayMs = 600;
  static constexpr engine::TimeMs kThumbnailFadeMs = 300;
  static constexpr double kSpan = 0.001;

  // layer: the group in scene's view that the band is drawn in; top: the band's top.
  StoreDetailHeader(app::App& app, engine::Scene& scene, engine::Group& layer, double top);

  double top() const { return top_; }
  double height() const { return height_; }

  void build(const services::StoreDetail& record);
  void setVisible(bool visible);
  bool visible() const { return visible_; }
  void remove();

  HeaderKind kind() const { return kind_; }
  engine::Rect* panel() const { return panel_; }
  engine::MapView* map() const { return map_; }
  // The placeholder while the thumbnail is missing, and the thumbnail once it is there.
  engine::Image* placeholder() const { return placeholder_; }
  engine::Image* thumbnail() const { return thumbnail_; }

 private:
  void buildVideo(const std::string& videoId);
  void showThumbnail(const services::ImageFile& file, bool fadeIn);
  void play();
  void buildMap(const services::StoreDetail& record);

  app::App& app_;
  engine::Scene& scene_;
  engine::Group& layer_;
  double top_ = 0;
  double width_ = 0;
  double height_ = 0;
  HeaderKind kind_ = HeaderKind::None;
  bool visible_ = true;
  std::string videoId_;
  engine::Group* band_ = nullptr;
  engine::Rect* ground_ = nullptr;
  engine::Rect* panel_ = nullptr;
  engine::Image* placeholder_ = nullptr;
  engine::Image* thumbnail_ = nullptr;
  engine::Image* playIcon_ = nullptr;
  engine::MapView* map_ = nullptr;
};

}  // namespace qinghe::screens
