/*
 * Lets the user narrow an area down from region to county to town. Each choice rebuilds what
 * depends on it: selectRegion() refills the county column and calls selectCounty(), which moves
 * the marker and calls buildPane() for the towns. create() works out the entries of all counties
 * once into towns_, and the pane is filled from there. Regions and counties are numbered from 1
 * throughout, so each access to a vector subtracts 1. The mode decides whether a pressed entry
 * opens results or goes back to the previous screen.
 */
#include "screens/stores/location.h"

#include <algorithm>
#include <utility>

#include "app/shell/drawing.h"
#include "app/state/texts.h"
#include "engine/display/circle.h"
#include "engine/display/rect.h"
#include "engine/display/stage.h"
#include "engine/display/text.h"
#include "screens/title_bar.h"

namespace qinghe::screens {

namespace {

constexpr double kRegionTextSize = 14;
constexpr double kCountyTextSize = 15;
constexpr double kPaneTextSize = 14;
constexpr double kPanePad = 10;
constexpr double kPaneGap = 8;
// The arrow fills the middle fifth of its picture's width and two fifths of its height;
// turned, its flat side lies a twelfth of the size right of its centre.
constexpr double kMarkerSize = 36;
// 36 / 12 + 2 = 5. With the marker's centre 5 left of the column's edge, the arrow's flat side, 3
// right of the centre, ends 2 short of that edge.
constexpr double kMarkerInset = kMarkerSize / 12 + 2;
const engine::Color kWhite{1, 1, 1, 1};
const engine::Color kCountyText{0, 0, 0, 0.8};
const engine::Color kDivider = engine::Color::hex(0xDDDDDD);
const engine::Color kTownGrey = engine::Color::hex(0x9E9E9E);
const engine::Color kDarkFlash{0, 0, 0, 0.1};
const char* const kWholeCounty = "全區";

using app::addCentredText;
using app::addRect;

// A w x h button at (x, y) of parent with a fill, a centred label and a flash over both;
// without onPress it is drawn only, and touches on it go to what lies beneath.
engine::Group* addLabelButton(engine::Group& parent, double x, double y, double w, double h,
                              engine::Color fill, const std::string& label,
                              engine::ScrollView* scroll, std::function<void()> onPress) {
  engine::Group* group = nullptr;
  engine::Button* button = nullptr;
  // Tested before onPress is moved into the button, and the only thing that decides between a
  // button and a plain group.
  if (onPress) {
    button = parent.add<engine::Button>(engine::ButtonOptions{
        .width = w, .height = h, .scrollView = scroll, .onPress = std::move(onPress)});
    group = button;
  } else {
    group = parent.add<engine::Group>();
  }
  group->setPosition(x, y);
  addRect(*group, 0, 0, w, h, fill);
  addCentredText(*group, label, kPaneTextSize, kWhite, w / 2, h / 2);
  // The fill and the label were added after the button's own area, so the area is raised again to
  // let the flash cover them.
  if (button) button->area().toFront();
  return group;
}

// Form mode needs `types` to be the number 1 or the text "1". Parameters that are no object, a
// missing key or any other value mean Browse.
bool formMode(const engine::SceneParams& params) {
  if (!params.is_object()) return false;
  const auto types = params.find("types");
  if (types == params.end()) return false;
  if (types->is_number()) return types->get<double>() == 1;
  return types->is_string() && *types == "1";
}

}  // namespace

// Built at the first call and kept for the rest of the run, so references into it stay valid. The
// order sets the numbering used by selectRegion(), and the county names must match the area
// records exactly, as townEntries() compares them as text.
const std::vector<AreaRegion>& areaRegions() {
  static const std::vector<AreaRegion> regions = {
      {"北部", {"台北市", "新北市", "基隆市", "桃園市", "苗栗縣", "新竹縣", "新竹市"}},
      {"中部", {"台中市", "南投縣", "彰化縣", "雲林縣"}},
      {"南部", {"嘉義縣", "嘉義市", "台南市", "高雄市", "屏東縣"}},
      {"東部", {"宜蘭縣", "花蓮縣", "台東縣"}},
      {"離島", {"金門縣", "澎湖縣", "連江縣"}},
  };
  return regions;
}

// A record for 基隆市 with the town 仁愛區 gives two entries: "基隆市全區", whose choice has no town, and
// "仁愛區". Each matching record adds a whole-county entry of its own, and a county without a record
// gives an empty list.
std::vector<AreaTownEntry> townEntries(const app::OneBased<app::Area>& areaList,
                                       std::string_view county) {
  std::vector<AreaTownEntry> out;
  for (const app::Area& record : areaList) {
    if (record.county != county) continue;
    out.push_back({app::AreaChoice{record.county, std::nullopt}, record.county + kWholeCounty});
    for (const std::string& town : record.area)
      out.push_back({app::AreaChoice{record.county, town}, town});
  }
  return out;
}

// at() throws when region_ fits no region, whereas a county number out of range just gives an
// empty name.
std::string_view LocationScene::countyName() const {
  const auto& counties = areaRegions().at(region_ - 1).counties;
  return county_ >= 1 && county_ <= counties.size() ? counties[county_ - 1] : std::string_view{};
}

engine::Group* LocationScene::regionButton(std::size_t region) const {
  return region >= 1 && region <= regionButtons_.size() ? regionButtons_[region - 1] : nullptr;
}

engine::Group* LocationScene::countyCell(std::size_t county) const {
  return county >= 1 && county <= countyCells_.size() ? countyCells_[county - 1] : nullptr;
}

double LocationScene::markerY(std::size_t county) const {
  // The middle of the county's cell: for county 3 this is 2.5 cell heights below bodyTop_, as that
  // cell starts 2 heights down.
  return bodyTop_ + (static_cast<double>(county) - 0.5) * kCellHeight;
}

void LocationScene::create(const engine::SceneParams& params) {
  addToBack();
  mode_ = formMode(params) ? Mode::Form : Mode::Browse;
  for (const AreaRegion& region : areaRegions()) {
    for (std::string_view county : region.counties)
      towns_.emplace(std::string(county), townEntries(myapp().areaList, county));
  }

  const double h = stage().contentHeight();
  // The back button leaves with an empty object, so the previous screen is given no area; a choice
  // in Form mode leaves with its parameters.
  const TitleBar bar =
      buildTitleBar(app(), view(), app::texts::chooseAreaTitle(), TitleButton::Back,
                    [this] { leave(engine::SceneParams::object()); });
  buildRegionRow(bar.height);
  // The extra 1 is the divider line under the region row.
  bodyTop_ = bar.height + kRegionRowHeight + 1;

  // The county column lies on a white panel down to the foot of the screen.
  auto* panel = addRect(view(), 0, bodyTop_, kColumnWidth, h - bodyTop_, kWhite);
  panel->setName("location county panel");
  column_ = view().add<engine::Group>();
  column_->setName("location counties");
  // A layer of its own keeps the order of drawing: panes are rebuilt inside it, and so stay
  // beneath the marker, which is added to the view after it.
  paneLayer_ = view().add<engine::Group>();
  paneLayer_->setName("location pane layer");

  marker_ = view().add<engine::Image>("images/arrow_gray_h.png", kMarkerSize, kMarkerSize);
  marker_->setName("location marker");
  // The picture points right; turned, it points at the county from the column's edge.
  marker_->setRotation(180);
  marker_->setX(kColumnWidth - kMarkerInset);

  // Has to come last: it uses the region buttons, the column, the pane layer and the marker.
  selectRegion(1);
}

void LocationScene::buildRegionRow(double top) {
  const double w = stage().contentWidth();
  auto* band = addRect(view(), 0, top, w, kRegionRowHeight, kWhite);
  band->setName("location region row");
  addRect(view(), 0, top + kRegionRowHeight, w, 1, kDivider);
  const auto& regions = areaRegions();
  // With the five regions, a width of 320 gives slots of 64; the second button starts at x 64 and
  // its circle is centred at 96.
  const double slot = w / static_cast<double>(regions.size());
  for (std::size_t k = 1; k <= regions.size(); ++k) {
    auto* button = view().add<engine::Button>(engine::ButtonOptions{
        .width = slot, .height = kRegionRowHeight, .flashColor = kDarkFlash, .onPress = [this, k] {
          selectRegion(k);
        }});
    button->setName("region " + std::string(regions[k - 1].name));
    button->setPosition(slot * static_cast<double>(k - 1), top);
    auto* circle = button->add<engine::Circle>(kRegionRadius, myapp().mainColor);
    circle->setPosition(slot / 2, kRegionRowHeight / 2);
    addCentredText(*button, std::string(regions[k - 1].name), kRegionTextSize, kWhite, slot / 2,
                   kRegionRowHeight / 2);
    regionButtons_.push_back(button);
  }
}

void LocationScene::selectRegion(std::size_t region) {
  region_ = region;
  // The chosen region is the dimmed one; the others return to full opacity.
  for (std::size_t k = 1; k <= regionButtons_.size(); ++k)
    regionButtons_[k - 1]->setAlpha(k == region ? kDimmedAlpha : 1);

  for (engine::Group* cell : countyCells_)
    cell->removeSelf();
  // Emptied together with the cells, or countyCell() would hand out cells that have left the
  // column.
  countyCells_.clear();
  const auto& counties = areaRegions().at(region - 1).counties;
  for (std::size_t k = 1; k <= counties.size(); ++k) {
    auto* cell = column_->add<engine::Button>(
        engine::ButtonOptions{.width = kColumnWidth,
                              .height = kCellHeight,
                              .flashColor = kDarkFlash,
                              .onPress = [this, k] { selectCounty(k, true); }});
    cell->setName("county " + std::string(counties[k - 1]));
    cell->setPosition(0, bodyTop_ + static_cast<double>(k - 1) * kCellHeight);
    addCentredText(*cell, std::string(counties[k - 1]), kCountyTextSize, kCountyText,
                   kColumnWidth / 2, kCellHeight / 2);
    addRect(*cell, 0, kCellHeight - 1, kColumnWidth, 1, kDivider);
    countyCells_.push_back(cell);
  }
  // A new region starts at its first county, and the marker jumps there because the cells it
  // pointed at are gone.
  selectCounty(1, false);
}

void LocationScene::selectCounty(std::size_t county, bool animate) {
  county_ = county;
  // A move still running would go on pulling the marker to the earlier county, so it is stopped
  // before a new target is set. 0 means that no move is running.
  if (markerTween_ != 0) tweens().cancel(markerTween_);
  markerTween_ = 0;
  if (animate) {
    engine::TweenOptions move;
    move.duration = kMarkerMoveMs;
    move.easing = engine::Easing::OutQuart;
    move.label = "location marker";
    move.onComplete = [this] { markerTween_ = 0; };
    markerTween_ = tween(marker_, {{engine::Prop::Y, markerY(county)}}, move);
  } else {
    marker_->setY(markerY(county));
  }
  buildPane();
}

void LocationScene::buildPane() {
  // The whole pane is replaced, so the new county's towns start at the top. paneButtons_ is
  // emptied with it, since its buttons belonged to the old pane.
  if (pane_ != nullptr) pane_->removeSelf();
  paneButtons_.clear();
  const double w = stage().contentWidth();
  engine::ScrollViewOptions options;
  options.left = kColumnWidth;
  options.top = bodyTop_;
  options.width = w - kColumnWidth;
  options.height = stage().contentHeight() - bodyTop_;
  options.scrollBar = engine::ScrollBar::Hidden;
  options.bottomPadding = kPanePad;
  pane_ = paneLayer_->add<engine::ScrollView>(tweens(), options);
  pane_->setName("location pane");

  const auto it = towns_.find(countyName());
  // An unknown county leaves an empty pane in place, not the towns of the one before.
  if (it == towns_.end()) return;
  // A pane 220 wide gives full = 200 and half = (200 - 8) / 2 = 96. The right-hand column then
  // starts at 10 + 96 + 8 = 114 and ends at 210, which keeps the same margin of 10 on both sides.
  const double full = options.width - 2 * kPanePad;
  const double half = (full - kPaneGap) / 2;
  double y = kPanePad;
  int column = 0;
  for (const AreaTownEntry& entry : it->second) {
    std::function<void()> onPress;
    // In Form mode a whole county is no valid answer, so its entry gets no handler.
    // addLabelButton() then only draws it, and it is dimmed below.
    if (!entry.wholeCounty() || mode_ == Mode::Browse) onPress = [this, entry] { choose(entry); };
    engine::Group* button = nullptr;
    if (entry.wholeCounty()) {
      // A single town in the left column has not moved y on yet, so its row is closed first;
      // otherwise the full-width button would cover it.
      if (column != 0) y += kPaneButtonHeight + kPaneGap;
      button = addLabelButton(pane_->content(), kPanePad, y, full, kPaneButtonHeight,
                              myapp().mainColor, entry.text, pane_, std::move(onPress));
      if (mode_ == Mode::Form) button->setAlpha(kDimmedAlpha);
      y += kPaneButtonHeight + kPaneGap;
      column = 0;
    } else {
      button = addLabelButton(pane_->content(), kPanePad + column * (half + kPaneGap), y, half,
                              kPaneButtonHeight, kTownGrey, entry.text, pane_, std::move(onPress));
      // Alternates between left (0) and right (1), and y moves on only after the right one. Three
      // towns thus fill one row and the left half of the next.
      column = 1 - column;
      if (column == 0) y += kPaneButtonHeight + kPaneGap;
    }
    button->setName("town " + entry.text);
    paneButtons_.push_back(button);
  }
}

void LocationScene::choose(const AreaTownEntry& entry) {
  // Browsing opens the results and does not leave this screen itself; Form mode hands the choice
  // to the previous screen.
  if (mode_ == Mode::Browse) {
    app::openAreaResults(app(), entry.choice);
    return;
  }
  leave(entry.choice.params());
}

void LocationScene::leave(engine::SceneParams params) {
  leaveTo(previousScreen(), std::move(params));
}

void LocationScene::show(engine::Phase phase, const engine::SceneParams&) {
  if (phase == engine::Phase::Will) app().closeAd();
}

}  // namespace qinghe::screens
