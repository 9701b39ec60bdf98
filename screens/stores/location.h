#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "app/shell/app.h"
#include "app/shell/openers.h"
#include "app/shell/screen.h"
#include "app/state/myapp.h"
#include "engine/anim/tween.h"
#include "engine/display/group.h"
#include "engine/display/image.h"
#include "engine/widgets/button.h"
#include "engine/widgets/scroll_view.h"

namespace qinghe::screens {

// A region of the chooser and its counties, in order.
struct AreaRegion {
  std::string_view name;
  std::vector<std::string_view> counties;
};

// The five regions (北部, 中部, 南部, 東部, 離島) with their counties, in order.
const std::vector<AreaRegion>& areaRegions();

// One button of the town pane: what choosing it passes on, and its text.
struct AreaTownEntry {
  app::AreaChoice choice;
  // county + "全區" for the whole county, else the town's name.
  std::string text;

  bool wholeCounty() const { return !choice.town.has_value(); }
  friend bool operator==(const AreaTownEntry&, const AreaTownEntry&) = default;
};

// The town pane of county: for every record of areaList whose `county` is county, in
// order, the whole-county entry first and then its towns in the order of `area`. Empty when
// no record names it.
std::vector<AreaTownEntry> townEntries(const app::OneBased<app::Area>& areaList,
                                       std::string_view county);

// `location`, the area chooser: a row of region buttons, the selected region's counties in
// a column with an arrow marker at the selected one, and that county's town pane (the
// whole-county button, then its towns two to a row). It opens on 北部 and 台北市.
//
// Browsing (no parameters; the sort button's "依地區"): a choice opens
// `location_search_result` for it and the chooser stays as it was left. Form mode
// (`types` = 1; openAreaChooserForForm): the whole-county button is dimmed and inert, and
// a town drops the chooser from the history, removes it and shows the screen now last in
// the history with the choice as its parameters (AreaChoice::params). The back button
// drops the chooser the same way, without parameters; the back key does the same.
class LocationScene final : public app::Screen {
 public:
  enum class Mode { Browse, Form };

  // Entry of `title`.
  static constexpr std::size_t kTitle = 5;
  static constexpr engine::TimeMs kMarkerMoveMs = 500;
  static constexpr double kRegionRowHeight = 64;
  static constexpr double kRegionRadius = 24;
  static constexpr double kColumnWidth = 90;
  static constexpr double kCellHeight = 44;
  static constexpr double kPaneButtonHeight = 36;
  static constexpr double kDimmedAlpha = 0.5;

  using Screen::Screen;
  void create(const engine::SceneParams& params) override;
  void show(engine::Phase phase, const engine::SceneParams& params) override;

  Mode mode() const { return mode_; }
  // The selected region (from 1) and the selected county within it (from 1).
  std::size_t region() const { return region_; }
  std::size_t county() const { return county_; }
  std::string_view countyName() const;

  // For tests: region button k and county cell k (from 1), the marker, the pane and its
  // buttons in order (the first is the whole-county button when the county has a record).
  engine::Group* regionButton(std::size_t region) const;
  engine::Group* countyCell(std::size_t county) const;
  engine::Image* marker() const { return marker_; }
  engine::ScrollView* pane() const { return pane_; }
  const std::vector<engine::Group*>& paneButtons() const { return paneButtons_; }
  // The marker's y when it rests at county cell k (from 1).
  double markerY(std::size_t county) const;

 private:
  void buildRegionRow(double top);
  void selectRegion(std::size_t region);
  void selectCounty(std::size_t county, bool animate);
  void buildPane();
  void choose(const AreaTownEntry& entry);
  // Drops this scene from the history, removes it and shows the screen now last there.
  void leave(engine::SceneParams params);

  Mode mode_ = Mode::Browse;
  std::map<std::string, std::vector<AreaTownEntry>, std::less<>> towns_;
  std::vector<engine::Group*> regionButtons_;
  engine::Group* column_ = nullptr;
  std::vector<engine::Group*> countyCells_;
  engine::Image* marker_ = nullptr;
  engine::TweenId markerTween_ = 0;
  engine::Group* paneLayer_ = nullptr;
  engine::ScrollView* pane_ = nullptr;
  std::vector<engine::Group*> paneButtons_;
  double bodyTop_ = 0;
  std::size_t region_ = 1;
  std::size_t county_ = 1;
};

}  // namespace qinghe::screens
