#pragma once

#include <optional>
#include <string>

#include "app/shell/app.h"
#include "app/shell/screen.h"
#include "engine/display/group.h"
#include "engine/display/text.h"
#include "engine/widgets/scroll_view.h"
#include "screens/paged_list.h"
#include "services/endpoints.h"
#include "services/envelopes.h"
#include "services/geocoding.h"

namespace qinghe::screens {

// `index`, the nearby stores home screen: the stores around the position as store cards,
// page by page, filtered by `selectType` and sorted by distance or rating. Title bar with
// the menu button, "附近店家" and the count of stores, a search and a type-filter button;
// the address bar at the foot; the floating sort button as a non-modal overlay.
//
// Loads the first page at creation when no position has been found yet (the defaults,
// and " (定位失敗)" in the address bar), else 100 ms after the first showing at which one
// has been found and `index` is still the screen shown: then the address bar shows the
// county, town and street that the geocoding gave for it (the position's degrees when it
// gave none), and the request names the county only when the geocoding gave one, else the
// stores nearest to the position are listed wherever they lie; again after a sort choice (with
// `sort`) and 200 ms after the type filter is confirmed (without). Later pages follow when the list
// is scrolled to its end. A reload drops the request still running, so its answer never mixes with
// the new list.
class IndexScene final : public app::Screen {
 public:
  static constexpr double kAddressBarHeight = 18;
  static constexpr double kListBottomSpace = 100;
  static constexpr engine::TimeMs kLocatedLoadDelayMs = 100;
  static constexpr engine::TimeMs kFilterReloadDelayMs = 200;

  using Screen::Screen;
  void create(const engine::SceneParams& params) override;
  void show(engine::Phase phase, const engine::SceneParams& params) override;
  void hide(engine::Phase phase) override;

  // What the panels shown over it (side menu, type filter) and the sort button tell it.
  void overlayBegan();
  void overlayEnded();
  void floatBtnCreate(bool flag);
  void selectSort(int choice);
  void selectLevel();

  // 1 by distance, 2 by rating.
  int sortIndex() const { return sortIndex_; }
  // The list has been loaded for a position the location service found.
  bool locatedLoad() const { return locatedLoad_; }
  // False: the sort button is to be shown again at the next showing or overlay end.
  bool sortButtonMark() const { return sortButtonMark_; }
  // Absent until the first answer after a (re)load.
  const std::optional<services::StoreList>& heldList() const { return list_->held(); }

  // For tests.
  engine::ScrollView* list() const { return list_->scroll(); }
  engine::Text* countText() const { return count_; }
  engine::Text* addressText() const { return address_; }
  engine::Group* searchButton() const { return search_; }
  engine::Group* filterButton() const { return filter_; }

 private:
  void buildTitleBar(double barHeight);
  void buildAddressBar(double width, double height);
  void openSearch();
  void openFilter();
  void buildList(double width);
  // Loads the first page again, with `sort` when given.
  void reload(std::optional<services::Sort> sort);
  // Shows nothing over another screen; the mark brings the button back at the next showing.
  void showSortButton();
  bool isCurrent() const;
  void loadForFoundPosition();
  bool positionFound();
  // The names the geocoding gave for the position found; none when there is none.
  services::PlaceNames knownNames();
  // The query of a page: a later page names the place its first page named, so that its
  // token fits it.
  services::NearbyQuery nearbyQuery(bool firstPage);

  engine::Group* listLayer_ = nullptr;
  std::optional<PagedList<services::StoreSummary>> list_;
  engine::Text* count_ = nullptr;
  engine::Text* address_ = nullptr;
  engine::Group* search_ = nullptr;
  engine::Group* filter_ = nullptr;
  double listTop_ = 0;
  double listHeight_ = 0;

  // Sent with the next first page only.
  std::optional<services::Sort> firstPageSort_;
  // The `name` the latest first page was sent with.
  std::string firstPageName_;
  int sortIndex_ = 1;
  bool locatedLoad_ = false;
  bool sortButtonMark_ = true;
};

}  // namespace qinghe::screens
