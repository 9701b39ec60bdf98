/*
 * Fills the shared Myapp record for a fresh start in two steps. The first sets the position,
 * address, fonts, menu flags and device id. The second turns the build settings into endpoint
 * addresses and adds request options, colours, menus and copies of the text tables. It reads the
 * device id that the first step stored, so fillMyapp runs them in that order. Neither step touches
 * videoID.
 */
#include "app/state/myapp.h"

#include <utility>

#include "app/state/text_code.h"
#include "app/state/texts.h"

namespace qinghe::app {

namespace {

using std::chrono::milliseconds;

constexpr milliseconds kRequestTimeout{20000};

// A base address ends in "/" so that paths can follow it.
std::string asBase(std::string url) {
  // back() is undefined on an empty string, so emptiness is tested first and an empty base stays
  // empty. "host/api" becomes "host/api/"; a base that already ends in "/" is unchanged.
  if (!url.empty() && url.back() != '/') url += '/';
  return url;
}

}  // namespace

void fillMyappDefaults(Myapp& myapp, std::string deviceId) {
  myapp.latitude = 22.666634;
  myapp.longitude = 120.304028;
  myapp.location = "高雄市";
  myapp.county = "高雄市";
  myapp.towns = "左營區";
  myapp.address = "高雄市左營區";
  myapp.font = {"Roboto-Bold", "Roboto-Regular"};
  myapp.image = "images/";
  myapp.menuOpen = false;
  myapp.showOverlay = false;
  myapp.selectPage = 2;
  myapp.typeList.clear();
  myapp.selectType.clear();
  myapp.areaList.clear();
  myapp.deviceID = std::move(deviceId);
}

void fillMyappRest(Myapp& myapp, const MyappSettings& settings) {
  myapp.activityCount = 0;
  myapp.mealCount = 0;
  myapp.favoCount = 0;
  myapp.videoCount = 0;
  myapp.addCount = 0;

  myapp.reParams = {Progress::None, kRequestTimeout};
  myapp.downParams = {Progress::Download, kRequestTimeout};
  myapp.headers = {{"Content-Type", "application/json"}};
  myapp.loadPOpt = {Modality::Modal, "fade", milliseconds{200}};

  // Both run from top to bottom: the first fades out downwards, the second is its mirror image and
  // darkens downwards.
  myapp.shadowPaint = {Rgba::hex(0x000000, 0.4), Rgba::hex(0x000000, 0)};
  myapp.menuShadowPaint = {Rgba::hex(0x000000, 0), Rgba::hex(0x000000, 0.4)};

  // menuList and menuIcon run in parallel: the icon at a position belongs to the entry at the same
  // position, so change both together. Position 2 is "index", the value selectPage starts with.
  myapp.menuList = {"activity", "index", "favorite", "video_menu", "user_add_list", "about"};
  myapp.menuIcon = {
      {"event_g.png", "event_g.png"},           {"home_g.png", "home_g.png"},
      {"favorite_g.png", "favorite_g.png"},     {"video_g.png", "video_g.png"},
      {"restaurant_g.png", "restaurant_g.png"}, {"info_g.png", "info_g.png"},
  };

  myapp.mainColor = Rgba::hex(0x6CA019);
  myapp.mainColor1 = Rgba::hex(0x0099CC);
  myapp.mainColor3 = Rgba::hex(0xFF0000);
  myapp.kindColor = {Rgba::hex(0x00BED4), Rgba::hex(0xE81E61), Rgba::hex(0x009485),
                     Rgba::hex(0x8CC24A), Rgba::hex(0xFFC108), Rgba::hex(0x785448),
                     Rgba::hex(0x607D8A), Rgba::hex(0xFF5724), Rgba::hex(0xE31E24)};
  myapp.videoItemHeight = 80;

  const std::string pre = asBase(settings.preUrl);
  // Encoded once here because the addresses below append it unchanged. An id such as "a&b" becomes
  // "a%26b" and cannot start a second query parameter.
  const std::string user = textCode::encodeQueryValue(myapp.deviceID);
  myapp.PRE_URL = pre;
  myapp.SER_CHECK_VERSION_URL = pre + "version";
  myapp.LOGIN_URL = pre + "user/loginuser";
  myapp.TYPE_LIST_URL = pre + "meal/test/typename?User=" + user;
  myapp.CITY_URL = pre + "meal/test/city?User=" + user;
  myapp.AREA_DIS_URL = pre + "meal/test/countyallDistance";
  myapp.AREA_URL = pre + "meal/test/countyall/";
  myapp.SER_ALL_URL = pre + "meal/test/storesall/";
  myapp.STORE_DETAIL_URL = pre + "meal/test/InsidePages/";
  myapp.FAVO_LIST_URL = pre + "favorites/test/favorites/meal?User=" + user;
  myapp.ADD_FAVO_URL = pre + "favorites/test/favorites?User=" + user;
  myapp.DEL_FAVO_URL = pre + "favorites/test/favoritesdelete?User=" + user;
  myapp.SCORE_URL = pre + "score/test/score?User=" + user;
  myapp.REPORT_URL = pre + "closed/test/closed?User=" + user;
  myapp.ADD_STORE_URL = pre + "meal/test/addmeal?User=" + user;
  myapp.USER_ADD_LIST_URL = pre + "meal/test/addmealdata";
  myapp.ACTIVITY_LIST_URL = pre + "activity/test?User=" + user;
  myapp.ACTIVITY_IMG_URL = pre + "image/test/";
  myapp.VIDEO_SEARCH_URL = pre + "video/test/SearchVideo/";
  myapp.COUNT_URL = pre + "meal/test/syssum?User=" + user;

  myapp.apiKey = settings.apiKey;
  myapp.YOUTU_PRE_URL = asBase(settings.youtubeApiBase);
  // Joined from the two fields set just above, so it must follow them. A later change to apiKey
  // does not reach this address.
  myapp.VD_URL =
      myapp.YOUTU_PRE_URL + "videos?part=contentDetails,statistics,snippet&key=" + myapp.apiKey;
  myapp.VDP_URL = asBase(settings.thumbnailBase);
  myapp.VDP_Suffix_URL = "/mqdefault.jpg";

  myapp.reSce.clear();
  myapp.appName = "青禾坊";

  // The tables are returned by const reference and copied here, so changing a list in Myapp leaves
  // the table as it was.
  myapp.title = texts::titles();
  myapp.starTip = texts::starTips();
  myapp.strings = texts::strings();
  myapp.reportTip = texts::reportTips();
  myapp.report = texts::reportChoices();
  myapp.sortTitle = texts::sortTitles();
  myapp.errorTip = texts::errorTips();
}

// In the reverse order the addresses ending in "?User=" would carry whatever id the record held
// before, which is none in a new record.
void fillMyapp(Myapp& myapp, const MyappSettings& settings, std::string deviceId) {
  fillMyappDefaults(myapp, std::move(deviceId));
  fillMyappRest(myapp, settings);
}

}  // namespace qinghe::app
