// The location button and the area chooser of the add-store form.
#include "screens/store/add_store.h"

#include <string>
#include <utility>

#include "app/shell/app.h"
#include "app/shell/openers.h"
#include "engine/display/rect.h"
#include "engine/display/stage.h"
#include "engine/native/native_ui.h"

namespace qinghe::screens {

namespace {

constexpr const char* kLocateFailed = "定位失敗,請開啟裝置定位功能";
constexpr const char* kCountyPlaceholder = "縣市";
constexpr const char* kTownPlaceholder = "鄉鎮區";
const engine::Color kBlack{0, 0, 0, 1};
const engine::Color kPlaceholderGrey{0, 0, 0, 0.4};
// The status line never runs past the button.
constexpr double kStatusMinSize = 8;

}  // namespace

void AddStoreScene::onLocate() {
  if (locating_) return;
  locating_ = true;
  if (services::GPS* gps = app().gps()) gps->start();
  after(
      kLocateReadMs, [this] { readLocation(); }, "add store locate read");
  after(
      kLocateBusyMs, [this] { locating_ = false; }, "add store locate busy");
}

void AddStoreScene::readLocation() {
  const services::GPS* gps = app().gps();
  setPlaceStatus();
  if (gps == nullptr || !gps->find()) return;
  // Only what the geocoding named: the others may be the defaults or an earlier place's.
  const services::PlaceNames& names = gps->names();
  if (names.county)
    setChosen(myapp().county, names.towns ? std::optional(myapp().towns) : std::nullopt);
  if (names.address) field(FormField::Street)->setText(myapp().address);
}

void AddStoreScene::setPlaceStatus() {
  const services::GPS* gps = app().gps();
  const bool found = gps != nullptr && gps->find();
  status_->setFontSize(kStatusTextSize);
  status_->setText(found ? gps->placeText() : kLocateFailed);
  const double room = locationButton()->area().width() - status_->x() - 6;
  while (status_->textWidth() > room && status_->style().size > kStatusMinSize)
    status_->setFontSize(status_->style().size - 0.5);
}

void AddStoreScene::setChosen(std::optional<std::string> county, std::optional<std::string> town) {
  county_ = std::move(county);
  town_ = std::move(town);
  countyText_->setText(county_.value_or(kCountyPlaceholder));
  countyText_->setColor(county_ ? kBlack : kPlaceholderGrey);
  townText_->setText(town_.value_or(kTownPlaceholder));
  townText_->setColor(town_ ? kBlack : kPlaceholderGrey);
}

void AddStoreScene::openChooser() {
  app().native().clearFocus();
  app::openAreaChooserForForm(app());
}

void AddStoreScene::takeChoice(const engine::SceneParams& params) {
  // Shown for another reason, or a whole county (the chooser offers none in form mode).
  const auto choice = app::AreaChoice::fromParams(params);
  if (!choice || !choice->town) return;
  setChosen(choice->county, choice->town);
}

}  // namespace qinghe::screens
