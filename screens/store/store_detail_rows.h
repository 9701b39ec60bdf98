#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/state/myapp.h"
#include "engine/display/group.h"
#include "engine/display/image.h"
#include "engine/display/line.h"
#include "engine/display/text.h"
#include "engine/widgets/scroll_view.h"
#include "screens/stores/store_list_model.h"
#include "services/records.h"

namespace qinghe::screens {

// The number to call: nothing when phone is "" or " ".
std::optional<std::string> phoneToCall(std::string_view phone);
// The web address to open: nothing when url is "無店家連結", "" or " ".
std::optional<std::string> storeLink(std::string_view url);
// The link row's text: url cut to width 15 by subString, with "..." when cut.
std::string linkRowText(std::string_view url);
// text, or "未填寫" (`strings` entry 1) when text is "".
std::string orUnfilled(const std::string& text, const app::Myapp& myapp);
// "images/credit_g.png" when the store takes cards, else "images/credit_r.png".
std::string creditIcon(const services::StoreDetail& record);
// The store page's badges: for each type, in order, and each entry of typeList equal to it,
// one badge in that entry's kindColourNumber. A type equal to no entry gets none.
std::vector<TypeBadge> detailTypeBadges(const std::vector<std::string>& types,
                                        const app::OneBased<std::string>& typeList);

// What the body's taps ask the screen to do. Each runs on the event thread.
struct StoreDetailBodyActions {
  std::function<void()> report;
  std::function<void(const std::string& phone)> call;
  std::function<void(const std::string& url)> openLink;
  // The time the opening-hours status is told at.
  std::chrono::system_clock::time_point now;
};

// One information row: an icon and a text; tappable rows are underlined.
struct InfoRow {
  engine::Image* icon = nullptr;
  engine::Text* text = nullptr;
  engine::Line* underline = nullptr;
};

// The body of the store page, as drawn.
struct StoreDetailBody {
  engine::Image* creditIcon = nullptr;
  engine::Text* name = nullptr;
  // The report icon's tap area.
  engine::Group* reportButton = nullptr;
  // The red badge's number; null when `closed` is empty.
  engine::Text* reportTotal = nullptr;
  engine::Group* badges = nullptr;
  InfoRow hours, phone, address, holiday, link, directions;
  // The status after the opening hours; null when it is unknown.
  engine::Text* hoursStatus = nullptr;
  // The last line: when the data was last checked.
  engine::Text* checked = nullptr;
};

// Builds the body into scroll's content, from the top: the name line (card icon, the name
// wrapping, the report icon with the sum of the reports on a red badge), the type badges
// flowing 5 apart and wrapping 25 lower, and the information rows (opening hours, phone,
// address, rest days, link, directions), then when the data was checked in small grey. The
// opening hours are followed by their status (hoursStatus), in the main colour when open and in
// grey when closed: on their line when it fits, else below them. Without a link the link row is
// hidden and the directions take its place; without badges the rows follow the name line. Taps on
// the report icon, the phone and the link run actions; a drag past the slop scrolls instead.
StoreDetailBody buildStoreDetailBody(const app::Myapp& myapp, engine::ScrollView& scroll,
                                     const services::StoreDetail& record,
                                     StoreDetailBodyActions actions);

}  // namespace qinghe::screens
