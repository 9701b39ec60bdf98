/*
 * Exercises the store detail page from loading to leaving, with scripted backend replies and a
 * platform log that records opened addresses, shares and ads. A page case typically takes
 * detailRecord(), changes the fields it is about, serves the record through open() and then reads
 * the finished widgets from body() or the header. body() may be used only after a readable record
 * has arrived, because it dereferences an optional. What influences the page while it is built,
 * such as the wall clock, the device or a thumbnail reply, has to be set before the page is
 * opened.
 */
#include "screens/store/store_detail.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/shell/openers.h"
#include "app/state/text_code.h"
#include "engine/display/rect.h"
#include "engine/net/download_file.h"
#include "screens/store/report_pop.h"
#include "screens/store/stars.h"
#include "screens/youtube_links.h"
#include "tests/screens/support/screen_fixture.h"

namespace qinghe::screens {
namespace {

using nlohmann::json;
using testing::listAnswer;

constexpr const char* kDetail = "InsidePages/k1";
// Ends in "?User=" because kRemove starts with the same path: "favorites/test/favorites" alone
// would also match the remove requests, and the two counts would mix.
constexpr const char* kAdd = "favorites/test/favorites?User=";
constexpr const char* kRemove = "favorites/test/favoritesdelete";
constexpr const char* kThumbnail = "vid1/mqdefault.jpg";

// A store detail record as the backend sends it; tests change the fields they are about.
json detailRecord() {
  // The defaults are the plain case: no videos, so the header is the map; no reports, so there is
  // no badge; no entry in check, so the store is not a favourite.
  return {{"_key", "k1"},
          {"name", "青禾坊蔬食"},
          {"type", {"蛋奶素"}},
          {"banking_hours", "11:00-20:00"},
          {"phone", "07-1234567"},
          {"address", "高雄市左營區博愛二路1號"},
          {"holiday", "週一"},
          {"url", "https://qinghe.example/store"},
          {"directions", "近捷運站"},
          {"iscard", "是"},
          {"score", 3},
          {"q", "22.6712+120.3046"},
          {"mname", json::array()},
          {"closed", json::array()},
          {"check", json::array()}};
}

std::string detailAnswer(const json& record) {
  // The record is the only element of the result array; an empty array is one of the failed loads
  // further down.
  return json{{"result", {record}}}.dump();
}

// Names parameterised cases after their `name`.
constexpr auto byName = [](const auto& info) { return std::string(info.param.name); };

// How the platform log records a share of text: line breaks become spaces.
std::string shareLine(std::string text) {
  std::replace(text.begin(), text.end(), '\n', ' ');
  return "share " + text;
}

// Starts from the test host's default device, so that only platform and hardware differ from the
// other cases.
engine::DeviceInfo device(engine::Platform platform, engine::Hardware hardware) {
  engine::DeviceInfo info = engine::TestHostOptions{}.device;
  info.platform = platform;
  info.hardware = hardware;
  return info;
}

class StoreDetailPage : public testing::ScreenFixture {
 protected:
  // The device goes to the base constructor, so a subclass that needs another platform passes it
  // here rather than changing it later.
  explicit StoreDetailPage(engine::DeviceInfo info = engine::TestHostOptions{}.device)
      : ScreenFixture(std::move(info)) {}

  void SetUp() override {
    // Set before boot(), so that a list asked for while index starts is answered, with no entries.
    answer("countyallDistance", listAnswer({}, "", 0));
    boot();
    ASSERT_EQ(sceneName(), "index");
  }

  // Opens the page for k1 from the screen shown now, the record answered delayMs later.
  void open(const json& record, engine::TimeMs delayMs = 0) {
    answer(kDetail, detailAnswer(record), delayMs);
    app::openStoreDetail(app(), "k1");
    // Covers the change of scene and, by default, a reply without delay; with a delayMs well
    // beyond it the page is still without its record when open() returns.
    advance(300);
  }
  StoreDetailScene* page() {
    return dynamic_cast<StoreDetailScene*>(app().scenes().scene("store_detail"));
  }
  const StoreDetailBody& body() {
    EXPECT_NE(page(), nullptr);
    EXPECT_TRUE(page()->body().has_value());
    return *page()->body();
  }
  const std::vector<std::string>& log() { return testHost().host().log().lines(); }
  std::size_t logCount(const std::string& line) {
    return static_cast<std::size_t>(std::count(log().begin(), log().end(), line));
  }
  bool logged(const std::string& line) { return testHost().host().log().contains(line); }
  engine::MapView* mapView() {
    const auto maps = app().native().mapViews();
    // An empty list gives null, which is how the video, simulator and failed-load cases see that
    // no map was made.
    return maps.empty() ? nullptr : maps.front();
  }
  std::size_t requestsTo(const std::string& pattern) { return urlsTo(pattern).size(); }
  void leaveByBackButton() {
    tapOn(*page()->backButton());
    advance(300);
  }
};

// --- The information rows ---

struct LinkCase {
  const char* name;
  const char* url;
  bool shown;
  const char* text;
};

class LinkRow : public StoreDetailPage, public ::testing::WithParamInterface<LinkCase> {};

TEST_P(LinkRow, IsCutTo15OrHiddenWithTheDirectionsMovingUp) {
  const LinkCase& c = GetParam();
  json record = detailRecord();
  record["url"] = c.url;
  open(record);
  const StoreDetailBody& b = body();
  EXPECT_EQ(b.link.text->visible(), c.shown);
  EXPECT_EQ(b.link.icon->visible(), c.shown);
  if (c.shown) {
    EXPECT_EQ(b.link.text->text(), c.text);
    EXPECT_TRUE(showsText(c.text));
    EXPECT_GT(b.directions.icon->y(), b.link.icon->y());
    tapOn(*b.link.text);
    // The whole address is opened, not the shortened text shown on the row.
    EXPECT_TRUE(logged(std::string("openURL ") + c.url));
  } else {
    // The directions take the hidden row's place at the same y, so no gap is left.
    EXPECT_EQ(b.directions.icon->y(), b.link.icon->y());
    EXPECT_EQ(b.link.underline, nullptr);
  }
  EXPECT_TRUE(showsText("近捷運站"));
}

// The text for no link, an empty text and a single space all hide the row. In the long case 30
// Latin characters remain before the ellipsis, so each counts half towards the 15.
INSTANTIATE_TEST_SUITE_P(
    Urls, LinkRow,
    ::testing::Values(LinkCase{"NoLinkText", "無店家連結", false, ""},
                      LinkCase{"Empty", "", false, ""}, LinkCase{"Space", " ", false, ""},
                      LinkCase{"Short", "http://a.tw/x", true, "http://a.tw/x"},
                      // Cut once the width passes 15, with the ellipsis.
                      LinkCase{"Long", "https://www.qinghe.example/stores/1", true,
                               "https://www.qinghe.example/sto..."}),
    byName);

// --- The opening-hours status and the check date ---

// 2026-11-03 12:00 in Taiwan: a Tuesday.
const std::chrono::system_clock::time_point kTuesdayNoon =
    std::chrono::sys_days{std::chrono::year{2026} / 11 / 3} + std::chrono::hours(4);

struct StatusCase {
  const char* name;
  const char* openNow;     // "" leaves the field out
  const char* nextChange;  // "" leaves the field out
  const char* shown;       // "" when nothing follows the hours
  bool green;
};

class HoursStatusRow : public StoreDetailPage, public ::testing::WithParamInterface<StatusCase> {};

TEST_P(HoursStatusRow, FollowsTheHoursInColour) {
  const StatusCase& c = GetParam();
  // Set before open(), because the status is worded from this moment: 04:00 UTC is noon in Taiwan,
  // eight hours ahead, and today, tomorrow and the weekdays are counted from there.
  testHost().clock().setWallTime(kTuesdayNoon);
  json record = detailRecord();
  if (*c.openNow) record["open_now"] = c.openNow;
  if (*c.nextChange) record["next_change"] = c.nextChange;
  open(record);
  const StoreDetailBody& b = body();
  EXPECT_EQ(b.hours.text->text(), "11:00-20:00");
  if (!*c.shown) {
    EXPECT_EQ(b.hoursStatus, nullptr);
    // Looks through the visible texts as well, since a status joined to another text would not
    // show in the null pointer.
    for (const std::string& text : visibleTexts()) {
      EXPECT_EQ(text.find("營業中"), std::string::npos) << text;
      EXPECT_EQ(text.find("休息中"), std::string::npos) << text;
    }
    return;
  }
  ASSERT_NE(b.hoursStatus, nullptr);
  EXPECT_EQ(b.hoursStatus->text(), c.shown);
  EXPECT_TRUE(showsText(c.shown));
  // Works both ways: an open store must have the main colour and a closed one must not.
  EXPECT_EQ(b.hoursStatus->style().color == myapp().mainColor, c.green);
  EXPECT_NE(b.hoursStatus->style().color, b.hours.text->style().color);
  // On the hours' line, after them.
  EXPECT_EQ(b.hoursStatus->y(), b.hours.text->y());
  EXPECT_GE(b.hoursStatus->x(), b.hours.text->x() + b.hours.text->textWidth());
}

// Seen from Tuesday noon, an opening at 17:00 is today, one on the 4th tomorrow, the 5th gets its
// weekday and the 12th, nine days on, a date. While open, an end at 02:00 tonight shows only its
// time, but 13:00 tomorrow, 25 hours away, says tomorrow. 30 February is no date, so only the
// state is left.
INSTANTIATE_TEST_SUITE_P(
    States, HoursStatusRow,
    ::testing::Values(
        StatusCase{"OpenUntil", "open", "2026-11-03 20:00", "（營業中，至 20:00）", true},
        StatusCase{"OpenPastMidnight", "open", "2026-11-04 02:00", "（營業中，至 02:00）", true},
        StatusCase{"OpenWithoutEnd", "open", "", "（營業中）", true},
        StatusCase{"OpenForDays", "open", "2026-11-09 00:00", "（營業中，至 週一 00:00）", true},
        StatusCase{"OpenTillTomorrowNoon", "open", "2026-11-04 13:00", "（營業中，至 明天 13:00）",
                   true},
        StatusCase{"ClosedOpensToday", "closed", "2026-11-03 17:00", "（休息中，今天 17:00 開）",
                   false},
        StatusCase{"ClosedOpensTomorrow", "closed", "2026-11-04 10:30", "（休息中，明天 10:30 開）",
                   false},
        StatusCase{"ClosedOpensOnAWeekday", "closed", "2026-11-05 11:00",
                   "（休息中，週四 11:00 開）", false},
        StatusCase{"ClosedOpensNextWeek", "closed", "2026-11-12 11:00",
                   "（休息中，11/12 11:00 開）", false},
        StatusCase{"ClosedWithoutOpening", "closed", "", "（休息中）", false},
        StatusCase{"ClosedWithABadTime", "closed", "2026-02-30 11:00", "（休息中）", false},
        StatusCase{"Unknown", "unknown", "", "", false}, StatusCase{"Absent", "", "", "", false},
        StatusCase{"NotAState", "maybe", "2026-11-03 20:00", "", false}),
    byName);

TEST_F(StoreDetailPage, LongHoursPutTheStatusOnALineBelowThem) {
  testHost().clock().setWallTime(kTuesdayNoon);
  json record = detailRecord();
  record["banking_hours"] =
      "週一至週五 11:00-14:00 17:00-21:00，週六日 10:00-21:00，每月第一個週日公休";
  record["open_now"] = "open";
  record["next_change"] = "2026-11-03 14:00";
  open(record);
  const StoreDetailBody& b = body();
  ASSERT_NE(b.hoursStatus, nullptr);
  EXPECT_EQ(b.hoursStatus->x(), b.hours.text->x());
  // Measured from the full height of the hours, so the status clears their last wrapped line and
  // not just the first.
  EXPECT_GE(b.hoursStatus->y(), b.hours.text->y() + b.hours.text->height());
  // The next row starts below the status.
  EXPECT_GE(b.phone.text->y(), b.hoursStatus->y() + b.hoursStatus->height());
}

TEST_F(StoreDetailPage, LastLineTellsWhenTheDataWasChecked) {
  json record = detailRecord();
  open(record);
  ASSERT_NE(body().checked, nullptr);
  // Below the other rows: in sight once the body is scrolled to its end.
  const auto toEnd = [this] {
    page()->scroll()->setScrollY(page()->scroll()->contentHeight());
    advance(100);
  };
  toEnd();
  EXPECT_TRUE(showsText("資料尚未經過確認"));
  EXPECT_LT(body().checked->style().size, body().directions.text->style().size);
  EXPECT_GT(body().checked->y(), body().directions.text->y());
  // The page is left first, so that the second open() builds it anew from the changed record.
  leaveByBackButton();
  record["checked_at"] = "2026-11-03";
  open(record);
  toEnd();
  EXPECT_TRUE(showsText("資料確認於 2026-11-03"));
  EXPECT_FALSE(showsText("資料尚未經過確認"));
}

TEST_F(StoreDetailPage, EmptyFieldsShowUnfilledAndAnEmptyAddressAnEmptyRow) {
  json record = detailRecord();
  record["banking_hours"] = "";
  record["holiday"] = "";
  record["directions"] = "";
  record["address"] = "";
  open(record);
  const StoreDetailBody& b = body();
  EXPECT_EQ(b.hours.text->text(), "未填寫");
  EXPECT_EQ(b.holiday.text->text(), "未填寫");
  EXPECT_EQ(b.directions.text->text(), "未填寫");
  EXPECT_EQ(b.address.text->text(), "");
  EXPECT_TRUE(b.address.icon->visible());
}

struct PhoneCase {
  const char* name;
  const char* phone;
  bool callable;
};

class PhoneRow : public StoreDetailPage, public ::testing::WithParamInterface<PhoneCase> {};

TEST_P(PhoneRow, CallsAfterAskingOrShowsUnfilledInGrey) {
  const PhoneCase& c = GetParam();
  json record = detailRecord();
  record["phone"] = c.phone;
  open(record);
  const StoreDetailBody& b = body();
  tapOn(*b.phone.text);
  // Read right after the tap and before the branch, because for an unfilled phone the check is
  // that no alert came up.
  const auto alert = app().native().currentAlert();
  if (!c.callable) {
    EXPECT_EQ(b.phone.text->text(), "未填寫");
    EXPECT_EQ(b.phone.underline, nullptr);
    EXPECT_NE(b.phone.text->style().color, myapp().mainColor1);
    EXPECT_FALSE(alert.has_value());
    return;
  }
  EXPECT_EQ(b.phone.text->text(), c.phone);
  EXPECT_EQ(b.phone.text->style().color, myapp().mainColor1);
  ASSERT_NE(b.phone.underline, nullptr);
  ASSERT_TRUE(alert.has_value());
  EXPECT_EQ(alert->title, "提示");
  EXPECT_EQ(alert->message, std::string("撥打") + c.phone + "?");
  EXPECT_EQ(alert->buttons, (std::vector<std::string>{"是", "否"}));
  // "否" only closes it; "是" calls.
  app().native().pressAlertButton("否");
  // Gives the answer a frame to take effect, so that a call started by it would be in the log by
  // the check below.
  advance(16);
  EXPECT_FALSE(logged(std::string("openURL tel:") + c.phone));
  tapOn(*b.phone.text);
  app().native().pressAlertButton("是");
  advance(16);
  EXPECT_TRUE(logged(std::string("openURL tel:") + c.phone));
}

INSTANTIATE_TEST_SUITE_P(Phones, PhoneRow,
                         ::testing::Values(PhoneCase{"Number", "07-1234567", true},
                                           PhoneCase{"Space", " ", false},
                                           PhoneCase{"Empty", "", false}),
                         byName);

// --- The name line and the badges ---

struct ReportBadgeCase {
  const char* name;
  // The reports by kind, as in the record: types tells the kind and number its count.
  json closed;
  const char* total;  // null: no badge
};

class ReportBadge : public StoreDetailPage,
                    public ::testing::WithParamInterface<ReportBadgeCase> {};

TEST_P(ReportBadge, SumsTheCountsOfEveryKind) {
  json record = detailRecord();
  record["closed"] = GetParam().closed;
  open(record);
  const engine::Text* total = body().reportTotal;
  if (GetParam().total == nullptr) {
    EXPECT_EQ(total, nullptr);
    return;
  }
  ASSERT_NE(total, nullptr);
  EXPECT_EQ(total->text(), GetParam().total);
  EXPECT_TRUE(showsText(GetParam().total));
}

// One entry with number 7 gives "7", and 2 with the text "3" gives "5". Counting entries instead
// of adding up their numbers would give 1 and 2.
INSTANTIATE_TEST_SUITE_P(
    Closed, ReportBadge,
    ::testing::Values(ReportBadgeCase{"NoReports", json::array(), nullptr},
                      ReportBadgeCase{"OneKind", json::parse(R"([{"types":2,"number":7}])"), "7"},
                      // Numeric texts count as their numbers.
                      ReportBadgeCase{
                          "NumericTexts",
                          json::parse(R"([{"types":1,"number":2},{"types":"2","number":"3"}])"),
                          "5"}),
    byName);

struct CardCase {
  const char* name;
  json iscard;  // null: absent
  const char* icon;
};

// Runs without a page, since creditIcon() needs only the parsed record; a separate case below
// checks the icon on the page itself.
class CardIcon : public ::testing::TestWithParam<CardCase> {};

TEST_P(CardIcon, CardsAreTakenUnlessAbsentEmptyOrNo) {
  json record = detailRecord();
  if (GetParam().iscard.is_null()) {
    record.erase("iscard");
  } else {
    record["iscard"] = GetParam().iscard;
  }
  EXPECT_EQ(creditIcon(services::parseStoreDetail(record)), GetParam().icon);
}

INSTANTIATE_TEST_SUITE_P(Iscard, CardIcon,
                         ::testing::Values(CardCase{"Absent", nullptr, "images/credit_r.png"},
                                           CardCase{"Empty", "", "images/credit_r.png"},
                                           CardCase{"No", "否", "images/credit_r.png"},
                                           CardCase{"Yes", "是", "images/credit_g.png"},
                                           CardCase{"OtherText", "可以", "images/credit_g.png"}),
                         byName);

TEST_F(StoreDetailPage, TheCardIconOnThePage) {
  json record = detailRecord();
  record["iscard"] = "否";
  open(record);
  EXPECT_EQ(body().creditIcon->path().ends_with("images/credit_r.png"), true)
      << body().creditIcon->path();
}

TEST(DetailBadges, MatchByEqualityInTheColourOfTheListPosition) {
  // 素 is also the end of 蛋奶素, so matching by part of the text would give other badges than
  // matching by equality.
  const app::OneBased<std::string> typeList{"所有分類", "蛋奶素", "素"};
  const auto badges = detailTypeBadges({"蛋奶素", "葷食", "素"}, typeList);
  ASSERT_EQ(badges.size(), 2u);
  EXPECT_EQ(badges[0].text, "蛋奶素");
  // The colour number is the list position plus one: 蛋奶素 is second in typeList, which gives 3, and
  // 素 is third, which gives 4. 葷食 is not in the list and gets no badge.
  EXPECT_EQ(badges[0].colour, 3u);
  EXPECT_EQ(badges[1].text, "素");
  EXPECT_EQ(badges[1].colour, 4u);
  EXPECT_TRUE(detailTypeBadges({}, typeList).empty());
}

TEST_F(StoreDetailPage, BadgesFlowAndWrapWithinTheMargins) {
  json record = detailRecord();
  record["type"] = {"蛋奶素", "全素", "五辛素", "蛋奶素", "全素", "五辛素", "蛋奶素", "葷食"};
  open(record);
  const engine::Group& row = *body().badges;
  std::vector<const engine::Rect*> boxes;
  for (std::size_t i = 0; i < row.numChildren(); ++i) {
    // Keeps only the boxes, whatever else the group holds, so that the indexes below count badges.
    if (auto* r = dynamic_cast<const engine::Rect*>(row.child(i))) boxes.push_back(r);
  }
  // The type that is no listed type has no badge.
  ASSERT_EQ(boxes.size(), 7u);
  const double top = boxes.front()->y();
  bool wrapped = false;
  for (std::size_t i = 0; i < boxes.size(); ++i) {
    EXPECT_TRUE(boxes[i]->visible());
    EXPECT_LE(boxes[i]->x() + boxes[i]->width(), stage().contentWidth());
    // Rows are 25 apart, so the distance from the first box divided by 25 must come out whole: 50
    // gives 2, while 30 would give 1.2 and fail.
    const double rowsDown = (boxes[i]->y() - top) / 25;
    EXPECT_DOUBLE_EQ(rowsDown, static_cast<int>(rowsDown));
    // Only neighbours on the same row are compared, because the gap of 5 does not hold across a
    // wrap.
    if (i > 0 && boxes[i]->y() == boxes[i - 1]->y()) {
      EXPECT_DOUBLE_EQ(boxes[i]->x(), boxes[i - 1]->x() + boxes[i - 1]->width() + 5);
    }
    wrapped = wrapped || boxes[i]->y() > top;
  }
  EXPECT_TRUE(wrapped);
  // boxes[1] is 全素, the second type of the record, but its colour follows from its position in
  // typeList.
  const std::size_t position = *myapp().typeList.positionOf("全素");
  EXPECT_EQ(boxes[1]->fill().color, myapp().kindColor(kindColourNumber(position)));
}

// --- The header band ---

TEST_F(StoreDetailPage, WithoutVideosTheMapIsCentredOnQAndTheMarkerComes600msLater) {
  open(detailRecord(), 0);
  ASSERT_EQ(page()->header()->kind(), HeaderKind::Map);
  engine::MapView* map = mapView();
  ASSERT_NE(map, nullptr);
  EXPECT_EQ(map->mapType(), engine::MapType::Standard);
  // The field q joins latitude and longitude with a plus sign: "22.6712+120.3046" is split there.
  EXPECT_DOUBLE_EQ(map->region().latitude, 22.6712);
  EXPECT_DOUBLE_EQ(map->region().longitude, 120.3046);
  EXPECT_DOUBLE_EQ(map->region().latitudeSpan, 0.001);
  EXPECT_TRUE(map->shown());
  // The page was built about 300 ms ago.
  EXPECT_TRUE(map->markers().empty());
  // Together with the 300 ms in open() this makes 610, just past the marker's 600.
  advance(310);
  ASSERT_EQ(map->markers().size(), 1u);
  EXPECT_EQ(map->markers()[0].marker.title, "青禾坊蔬食");
  EXPECT_EQ(map->markers()[0].marker.image, "images/location_r.png");
  EXPECT_DOUBLE_EQ(map->markers()[0].marker.latitude, 22.6712);

  tapOn(map->view());
  advance(16);
  // The map is centred on q, but a tap on it searches the map app for the address.
  EXPECT_TRUE(logged("openURL geo:0,0?q=" + app::textCode::urlencode("高雄市左營區博愛二路1號")));
}

TEST_F(StoreDetailPage, WithAVideoTheThumbnailTakesTheBandAndNoMapIsMade) {
  json record = detailRecord();
  record["mname"] = json::parse(R"([{"key":"vid1"},{"key":"vid2"}])");
  answer(kThumbnail, "picture");
  open(record);
  EXPECT_EQ(page()->header()->kind(), HeaderKind::Video);
  EXPECT_EQ(mapView(), nullptr);
  // Only the first video counts: nothing is asked for the second one.
  EXPECT_EQ(requestsTo("vid2"), 0u);
  ASSERT_NE(page()->header()->thumbnail(), nullptr);
  // Faded in, it has replaced the placeholder.
  advance(400);
  EXPECT_DOUBLE_EQ(page()->header()->thumbnail()->alpha(), 1);
  EXPECT_EQ(page()->header()->placeholder(), nullptr);
  tapOn(*page()->header()->thumbnail());
  EXPECT_TRUE(logged("openURL " + youtubeWatchPage("vid1")));
  // With the default device the video opens outside the app, so the scene stays; the iOS case
  // below changes to a scene of its own.
  EXPECT_EQ(sceneName(), "store_detail");
}

TEST_F(StoreDetailPage, AThumbnailAlreadyInTheTemporaryDirectoryIsShownWithoutADownload) {
  // The file is named "v" plus the video key, so vid1 is looked up as vvid1. writeFileWhole()
  // returns an empty text on success.
  ASSERT_EQ(engine::writeFileWhole(testHost().host().temp().path(), "vvid1", "picture"), "");
  json record = detailRecord();
  record["mname"] = json::parse(R"([{"key":"vid1"}])");
  answer(kDetail, detailAnswer(record));
  app::openStoreDetail(app(), "k1");
  // Far less than the 400 ms the download case waits for its fade, so full alpha here means the
  // picture came without one.
  advance(20);
  ASSERT_NE(page()->header()->thumbnail(), nullptr);
  EXPECT_DOUBLE_EQ(page()->header()->thumbnail()->alpha(), 1);
  EXPECT_EQ(page()->header()->placeholder(), nullptr);
  advance(300);
  EXPECT_EQ(requestsTo("mqdefault"), 0u);
}

TEST_F(StoreDetailPage, AFailedThumbnailDownloadAlertsAndLeavesTheUntappablePlaceholder) {
  json record = detailRecord();
  record["mname"] = json::parse(R"([{"key":"vid1"}])");
  fail(kThumbnail);
  open(record);
  EXPECT_EQ(requestsTo(kThumbnail), 1u);
  const auto alert = app().native().currentAlert();
  ASSERT_TRUE(alert.has_value());
  EXPECT_EQ(alert->title, "訊息");
  EXPECT_EQ(alert->message, "網路異常,請稍候再次嘗試");
  EXPECT_EQ(alert->buttons, (std::vector<std::string>{"是"}));
  app().native().pressAlertButton("是");
  advance(16);

  ASSERT_NE(page()->header()->placeholder(), nullptr);
  EXPECT_EQ(page()->header()->thumbnail(), nullptr);
  EXPECT_TRUE(page()->header()->placeholder()->path().ends_with("images/noVideo.png"));
  // Empties the log of what loading wrote, so that anything in it afterwards comes from the tap.
  testHost().host().log().clear();
  tapOn(*page()->header()->placeholder());
  advance(300);
  EXPECT_EQ(sceneName(), "store_detail");
  EXPECT_TRUE(log().empty());
}

// The same page on an iOS device, where a tapped thumbnail leads to a scene inside the app instead
// of an opened address.
class IosStoreDetail : public StoreDetailPage {
 protected:
  IosStoreDetail() : StoreDetailPage(device(engine::Platform::IOS, engine::Hardware::Device)) {}
};

TEST_F(IosStoreDetail, TheThumbnailPlaysInTheApp) {
  json record = detailRecord();
  record["mname"] = json::parse(R"([{"key":"vid1"}])");
  answer(kThumbnail, "picture");
  open(record);
  advance(400);
  tapOn(*page()->header()->thumbnail());
  advance(300);
  // The key of the tapped video is left in myapp(), and the detail scene is kept beneath the new
  // one.
  EXPECT_EQ(myapp().videoID, "vid1");
  EXPECT_EQ(sceneName(), "ios_open_video");
  EXPECT_TRUE(app().scenes().hasScene("store_detail"));
}

class SimulatorStoreDetail : public StoreDetailPage {
 protected:
  SimulatorStoreDetail()
      : StoreDetailPage(device(engine::Platform::Android, engine::Hardware::Simulator)) {}
};

TEST_F(SimulatorStoreDetail, ShowsThePanelWithoutMapOrVideo) {
  json record = detailRecord();
  record["mname"] = json::parse(R"([{"key":"vid1"}])");
  open(record);
  // Longer than the marker's 600 ms, so a map step that runs late would have run before the
  // checks.
  advance(700);
  EXPECT_EQ(page()->header()->kind(), HeaderKind::SimulatorPanel);
  EXPECT_NE(page()->header()->panel(), nullptr);
  EXPECT_EQ(mapView(), nullptr);
  EXPECT_EQ(requestsTo("mqdefault"), 0u);
}

// --- Favourite ---

TEST_F(StoreDetailPage, AddThenRemoveFlipsTheIconWithTheirTipsAndDropsTheFavouritesScreen) {
  // Visited first, so that there is a kept favourites scene for a successful change to drop;
  // otherwise the hasScene() check below would prove nothing.
  app().gotoScene("favorite");
  advance(300);
  open(detailRecord());
  EXPECT_FALSE(page()->favouriteShown());

  answer(kAdd, R"({"error":false})");
  tapOn(*page()->favouriteButton());
  ASSERT_EQ(bodiesTo(kAdd).size(), 1u);
  EXPECT_EQ(bodiesTo(kAdd)[0], (json{{"type", "meal"}, {"to", "k1"}}));
  EXPECT_TRUE(page()->favouriteShown());
  EXPECT_TRUE(showsText("加入我的最愛"));
  EXPECT_FALSE(app().scenes().hasScene("favorite"));
  // Waits until the tip has gone, so that the next text check can only find the tip of the second
  // change.
  advance(2000);

  answer(kRemove, R"({"error":false})");
  tapOn(*page()->favouriteButton());
  ASSERT_EQ(bodiesTo(kRemove).size(), 1u);
  EXPECT_EQ(bodiesTo(kRemove)[0], (json{{"type", "meal"}, {"to", "k1"}}));
  // Still one: the remove request is not counted here, thanks to the ending of kAdd.
  EXPECT_EQ(bodiesTo(kAdd).size(), 1u);
  EXPECT_FALSE(page()->favouriteShown());
  EXPECT_TRUE(showsText("移除我的最愛"));
  advance(2000);

  // Back returns to the favourites, built afresh.
  leaveByBackButton();
  EXPECT_EQ(sceneName(), "favorite");
  EXPECT_FALSE(app().scenes().hasScene("store_detail"));
}

struct FavouriteFailureCase {
  const char* name;
  bool favourite;     // `check` has an entry
  const char* reply;  // null: a network failure
  const char* tip;    // null: no tip
};

class FavouriteFailure : public StoreDetailPage,
                         public ::testing::WithParamInterface<FavouriteFailureCase> {};

TEST_P(FavouriteFailure, KeepsTheStateWithTheFailureTipOrNothingOnANetworkError) {
  const FavouriteFailureCase& c = GetParam();
  json record = detailRecord();
  if (c.favourite) record["check"] = json::parse(R"([{"type":"meal","to":"k1"}])");
  app().gotoScene("favorite");
  advance(300);
  open(record);
  EXPECT_EQ(page()->favouriteShown(), c.favourite);
  // The state shown decides which endpoint the tap goes to, so only that one is scripted.
  const char* endpoint = c.favourite ? kRemove : kAdd;
  if (c.reply != nullptr) {
    answer(endpoint, c.reply);
  } else {
    fail(endpoint);
  }
  tapOn(*page()->favouriteButton());
  advance(16);
  EXPECT_EQ(requestsTo(endpoint), 1u);
  EXPECT_EQ(page()->favouriteShown(), c.favourite);
  // Icon and record have to agree, and a failure changes neither.
  EXPECT_EQ(page()->record()->isFavourite, c.favourite);
  EXPECT_TRUE(app().scenes().hasScene("favorite"));
  if (c.tip == nullptr) {
    EXPECT_EQ(overlayName(), "");
  } else {
    EXPECT_TRUE(showsText(c.tip));
  }
}

// Only an error of false confirms a change, so an answer without that field counts as a failure.
// The rating overlay differs: it takes an empty object as accepted.
INSTANTIATE_TEST_SUITE_P(
    Replies, FavouriteFailure,
    ::testing::Values(FavouriteFailureCase{"AddRefused", false, R"({"error":true,"msg":"no"})",
                                           "加入我的最愛失敗"},
                      FavouriteFailureCase{"AddWithoutError", false, R"({})", "加入我的最愛失敗"},
                      FavouriteFailureCase{"AddLost", false, nullptr, nullptr},
                      FavouriteFailureCase{"RemoveRefused", true, R"({"error":true})",
                                           "移除我的最愛失敗"},
                      FavouriteFailureCase{"RemoveLost", true, nullptr, nullptr}),
    byName);

TEST_F(StoreDetailPage, ASecondTapWhileTheChangeIsUnderWaySendsNothing) {
  open(detailRecord());
  // The 500 ms keep the first request open across both taps. A second tap that took effect would
  // show as another add or as a remove.
  answer(kAdd, R"({"error":false})", 500);
  tapOn(*page()->favouriteButton());
  tapOn(*page()->favouriteButton());
  advance(600);
  EXPECT_EQ(requestsTo(kAdd), 1u);
  EXPECT_EQ(requestsTo(kRemove), 0u);
  EXPECT_TRUE(page()->favouriteShown());
}

// --- Share, rating and report ---

TEST(StoreShareText, IsTheGivenTextWithTheFieldsAsTheyAre) {
  json record = detailRecord();
  // An empty phone stays empty in the shared text, while the row on the page shows 未填寫 instead.
  record["phone"] = "";
  EXPECT_EQ(storeShareText("青禾坊", services::parseStoreDetail(record)),
            "我使用了【青禾坊】App 分享了一間不錯的蔬食餐廳給你：\n\n青禾坊蔬食\n電話：\n地址："
            "高雄市左營區博愛二路1號\n");
}

TEST_F(StoreDetailPage, ShareOffersTheTextToTheSocialPopUp) {
  open(detailRecord());
  tapOn(*page()->shareButton());
  // The expected text comes from the page's own record through the function tested above, so this
  // checks only that it is handed over.
  EXPECT_TRUE(logged(shareLine(storeShareText("青禾坊", *page()->record()))));
}

TEST_F(IosStoreDetail, ShareOffersTheTextToTheShareSheet) {
  open(detailRecord());
  tapOn(*page()->shareButton());
  EXPECT_TRUE(logged(shareLine(storeShareText("青禾坊", *page()->record()))));
}

TEST_F(StoreDetailPage, RatingOpensTheOverlayWithTheScoreAndAGivenScoreIsKept) {
  open(detailRecord());
  tapOn(*page()->ratingButton());
  advance(250);
  ASSERT_EQ(overlayName(), "stars");
  const auto& stars = dynamic_cast<const StarsScene&>(*app().scenes().overlay());
  EXPECT_EQ(stars.chosen(), 3);
  EXPECT_EQ(stars.storeKey(), "k1");
  EXPECT_FALSE(page()->header()->visible());
  EXPECT_FALSE(mapView()->shown());

  // Called directly in place of a rating that was sent, so no reply from the score endpoint is
  // needed.
  page()->starComplete(4.0);
  app().scenes().hideOverlay();
  advance(250);
  EXPECT_TRUE(page()->header()->visible());
  EXPECT_TRUE(mapView()->shown());
  EXPECT_EQ(page()->record()->score, 4);

  tapOn(*page()->ratingButton());
  advance(250);
  EXPECT_EQ(dynamic_cast<const StarsScene&>(*app().scenes().overlay()).chosen(), 4);
  // Closing without a score keeps it.
  page()->starComplete(std::nullopt);
  // There is no hideOverlay() before this check: the call alone brings the header back.
  EXPECT_TRUE(page()->header()->visible());
  EXPECT_EQ(page()->record()->score, 4);
}

TEST_F(StoreDetailPage, ARefusedRatingKeepsTheScoreThePagePresets) {
  open(detailRecord());
  answer("score/test/score", R"({"error":true,"msg":"您已評分過這家店"})");
  tapOn(*page()->ratingButton());
  advance(250);
  auto* stars = dynamic_cast<StarsScene*>(app().scenes().overlay());
  ASSERT_NE(stars, nullptr);
  tapOn(*stars->starCell(5));
  tapOn(*stars->rateButton());
  advance(300);
  EXPECT_TRUE(showsText("您已評分過這家店"));
  EXPECT_FALSE(showsText("感謝您的評分"));
  EXPECT_EQ(page()->record()->score, 3);

  // Outlasts the refusal's 3000 ms tip, so that the next overlay is the rating and not what is
  // left of the tip.
  advance(4000);
  tapOn(*page()->ratingButton());
  advance(250);
  ASSERT_EQ(overlayName(), "stars");
  EXPECT_EQ(dynamic_cast<const StarsScene&>(*app().scenes().overlay()).chosen(), 3);
}

TEST_F(StoreDetailPage, TheReportIconOpensTheChoicesWithTheCounts) {
  json record = detailRecord();
  record["closed"] = json::parse(R"([{"types":1,"number":2},{"types":"2","number":"3"}])");
  open(record);
  tapOn(*body().reportButton);
  advance(250);
  ASSERT_EQ(overlayName(), "report_pop");
  const auto& pop = dynamic_cast<const ReportPopScene&>(*app().scenes().overlay());
  EXPECT_EQ(pop.storeKey(), "k1");
  EXPECT_EQ(pop.countText(1)->text(), "被回報次數 x 2");
  EXPECT_EQ(pop.countText(2)->text(), "被回報次數 x 3");
  // Kind 3 has no entry in the record, so its count is hidden rather than shown as 0.
  EXPECT_FALSE(pop.countText(3)->visible());
  EXPECT_FALSE(page()->header()->visible());
  // The call itself brings the header back; the choices have not been closed here.
  page()->reportComplete();
  EXPECT_TRUE(page()->header()->visible());
}

TEST_F(StoreDetailPage, TheNavigationButtonOpensTheAddressInTheMapApp) {
  open(detailRecord());
  ASSERT_NE(page()->floatButton(), nullptr);
  tapOn(*page()->floatButton());
  EXPECT_TRUE(logged("openURL geo:0,0?q=" + app::textCode::urlencode("高雄市左營區博愛二路1號")));
}

// --- Loading, failures and leaving ---

TEST_F(StoreDetailPage, AsksForTheRecordUnderTheLoadingOverlay) {
  answer(kDetail, detailAnswer(detailRecord()), 400);
  app::openStoreDetail(app(), "k1");
  // At 250 ms the record is still 150 ms away, so only the loading overlay and the title bar can
  // be expected; by 500 ms it has arrived.
  advance(250);
  EXPECT_EQ(overlayName(), "loadProgress");
  ASSERT_EQ(urlsTo(kDetail).size(), 1u);
  EXPECT_NE(urlsTo(kDetail)[0].find("InsidePages/k1?User=test-device"), std::string::npos);
  EXPECT_TRUE(showsText("店家資訊"));
  advance(250);
  EXPECT_EQ(overlayName(), "");
  EXPECT_TRUE(showsText("青禾坊蔬食"));
  // Opening the page has added its name after index; the cases about leaving expect it to be taken
  // off again.
  EXPECT_EQ(myapp().reSce, (app::OneBased<std::string>{"index", "store_detail"}));
}

struct FailedLoadCase {
  const char* name;
  const char* body;  // null: a network failure
};

class FailedLoad : public StoreDetailPage, public ::testing::WithParamInterface<FailedLoadCase> {};

TEST_P(FailedLoad, EndsTheLoadingAndLeavesOnlyTheTitleBarWithInertControls) {
  if (GetParam().body == nullptr) {
    fail(kDetail);
  } else {
    answer(kDetail, GetParam().body);
  }
  app::openStoreDetail(app(), "k1");
  advance(300);
  EXPECT_EQ(overlayName(), "");
  EXPECT_FALSE(page()->record().has_value());
  EXPECT_TRUE(showsText("店家資訊"));
  EXPECT_EQ(mapView(), nullptr);
  EXPECT_EQ(page()->floatButton(), nullptr);
  // The interstitial comes with a loaded record, not with the mere opening of the page.
  EXPECT_FALSE(logged("showAd interstitial"));

  testHost().host().log().clear();
  tapOn(*page()->shareButton());
  tapOn(*page()->favouriteButton());
  tapOn(*page()->ratingButton());
  // Leaves time for an overlay, a request or a platform call to show up, so that the checks below
  // do not pass only for being early.
  advance(300);
  EXPECT_EQ(overlayName(), "");
  EXPECT_EQ(requestsTo("favorites"), 0u);
  EXPECT_TRUE(log().empty());

  leaveByBackButton();
  EXPECT_EQ(sceneName(), "index");
}

// The last case is well-formed and carries no error, yet holds no record, so the page has to look
// at the result as well as at the error.
INSTANTIATE_TEST_SUITE_P(Answers, FailedLoad,
                         ::testing::Values(FailedLoadCase{"Network", nullptr},
                                           FailedLoadCase{"Refused", R"({"error":true,"msg":"x"})"},
                                           FailedLoadCase{"NotJson", "<html>busy</html>"},
                                           FailedLoadCase{"EmptyResult", R"({"result":[]})"}),
                         byName);

TEST_F(StoreDetailPage, AReplyAfterLeavingIsDropped) {
  answer(kDetail, detailAnswer(detailRecord()), 500);
  app::openStoreDetail(app(), "k1");
  advance(100);
  backKey();
  advance(300);
  ASSERT_EQ(sceneName(), "index");
  testHost().host().log().clear();
  // The reply falls due in this step, which runs from about 400 to 900 ms after opening. The log
  // was emptied just before, so a single line in it would come from the reply or from what follows
  // it.
  advance(500);
  EXPECT_FALSE(app().scenes().hasScene("store_detail"));
  EXPECT_EQ(myapp().reSce, (app::OneBased<std::string>{"index"}));
  EXPECT_TRUE(app().native().mapViews().empty());
  EXPECT_NE(overlayName(), "loadProgress");
  EXPECT_TRUE(log().empty());
}

TEST_F(StoreDetailPage, AFavouriteReplyAfterLeavingNeitherTipsNorDropsTheFavouritesScreen) {
  app().gotoScene("favorite");
  advance(300);
  open(detailRecord());
  answer(kAdd, R"({"error":false})", 500);
  tapOn(*page()->favouriteButton());
  // Takes 300 ms, less than the 500 of the reply, so the page has gone before the answer to the
  // add arrives.
  leaveByBackButton();
  ASSERT_EQ(sceneName(), "favorite");
  advance(600);
  EXPECT_EQ(sceneName(), "favorite");
  // A successful add drops this scene when the page is still there; here it is the one on show, so
  // dropping it would take away the current screen.
  EXPECT_TRUE(app().scenes().hasScene("favorite"));
  EXPECT_EQ(overlayName(), "");
}

TEST_F(StoreDetailPage, TheBackButtonReturnsToTheOpeningScreenAndTakesTheMapWithIt) {
  open(detailRecord());
  ASSERT_NE(mapView(), nullptr);
  // Emptied so that the closeAd below can only come from leaving.
  testHost().host().log().clear();
  leaveByBackButton();
  EXPECT_EQ(sceneName(), "index");
  EXPECT_EQ(myapp().reSce, (app::OneBased<std::string>{"index"}));
  EXPECT_FALSE(app().scenes().hasScene("store_detail"));
  EXPECT_TRUE(app().native().mapViews().empty());
  EXPECT_TRUE(logged("closeAd"));
  EXPECT_EQ(stage().background(), std::optional<engine::Color>(app::Myapp::backgroundGrey));
}

TEST_F(StoreDetailPage, TheMapHidesUnderOverlaysAndOtherScreens) {
  open(detailRecord());
  engine::MapView* map = mapView();
  ASSERT_NE(map, nullptr);
  // A tip is an overlay too, so even this short one hides the native map, which comes back by
  // itself when the tip ends.
  app().showTip("提示");
  advance(50);
  EXPECT_FALSE(map->shown());
  advance(2000);
  EXPECT_TRUE(map->shown());
  // The detail scene stays alive beneath video_list, so the same map pointer can be asked again
  // after the back key.
  app().gotoScene("video_list", {engine::Effect::Fade, 200});
  advance(300);
  EXPECT_FALSE(map->shown());
  backKey();
  advance(300);
  ASSERT_EQ(sceneName(), "store_detail");
  EXPECT_TRUE(map->shown());
}

TEST_F(StoreDetailPage, AnInterstitialAtLoadingAndAtEveryShowAfterTheFirst) {
  open(detailRecord());
  EXPECT_EQ(logCount("showAd interstitial"), 1u);
  // Starts at 2 because loading has already shown one: the first return makes it 2 and the second
  // 3.
  for (std::size_t shows = 2; shows <= 3; ++shows) {
    app().gotoScene("report_input", {engine::Effect::Fade, 200});
    advance(300);
    EXPECT_FALSE(page()->firstShow());
    // Closing is the last thing logged, so no ad is left on over the other screen.
    EXPECT_EQ(log().back(), "closeAd");
    backKey();
    advance(300);
    ASSERT_EQ(sceneName(), "store_detail");
    EXPECT_EQ(logCount("showAd interstitial"), shows);
  }
}

}  // namespace
}  // namespace qinghe::screens
