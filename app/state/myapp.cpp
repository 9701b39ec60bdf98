/*
 * Fills the app's shared state in two steps: first the place, fonts and device ID, then the
 * counters, request options, colours, addresses and display texts. The second step builds
 * addresses from the device ID that the first one stores, so the order is fixed; fillMyapp() runs
 * both in that order.
 */
#include "app/state/myapp.h"

#include <utility>

#include "app/state/text_code.h"

namespace qinghe::app {

namespace {

using std::chrono::milliseconds;

constexpr milliseconds kRequestTimeout{20000};

// A base address ends in "/" so that paths can follow it.
std::string asBase(std::string url) {
  // "api" becomes "api/", while "api/" and an empty text stay as they are.
  if (!url.empty() && url.back() != '/') url += '/';
  return url;
}

}  // namespace

void fillMyappDefaults(Myapp& myapp, std::string deviceId) {
  // One default place in several forms: `address` is `county` followed by `towns`, so these values
  // have to change together.
  myapp.latitude = 22.666634;
  myapp.longitude = 120.304028;
  myapp.location = "高雄市";
  myapp.county = "高雄市";
  myapp.towns = "左營區";
  myapp.address = "高雄市左營區";
  // The order counts: the splash and the tip take font(2), the regular face, for their texts.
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

  // Both request kinds share the 20 second timeout and differ only in the progress they report.
  myapp.reParams = {Progress::None, kRequestTimeout};
  myapp.downParams = {Progress::Download, kRequestTimeout};
  myapp.headers = {{"Content-Type", "application/json"}};
  myapp.loadPOpt = {Modality::Modal, "fade", milliseconds{200}};

  // Mirror images of each other: the first fades from 0.4 to clear downwards, the second from
  // clear to 0.4.
  myapp.shadowPaint = {Rgba::hex(0x000000, 0.4), Rgba::hex(0x000000, 0)};
  myapp.menuShadowPaint = {Rgba::hex(0x000000, 0), Rgba::hex(0x000000, 0.4)};

  myapp.menuList = {"activity", "index", "favorite", "video_menu", "user_add_list", "about"};
  // One pair for each entry of menuList, in the same order: "activity" has event_g.png, "index"
  // home_g.png. A change to one list needs the same change in the other.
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
  // Encoded once for all addresses below, since it stands as a query value: a raw "&" in the ID
  // would end the value early. deviceID must already be set here.
  const std::string user = textCode::encodeQueryValue(myapp.deviceID);
  myapp.PRE_URL = pre;
  // The addresses come in different shapes: those with `User=` already carry the device ID, those
  // ending in "/" are left open for a further path part, and the rest are plain paths without a
  // user.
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
  // Built from the two members set just above, so they must be assigned first. The key is inserted
  // as given, without encoding.
  myapp.VD_URL =
      myapp.YOUTU_PRE_URL + "videos?part=contentDetails,statistics,snippet&key=" + myapp.apiKey;
  myapp.VDP_URL = asBase(settings.thumbnailBase);
  myapp.VDP_Suffix_URL = "/mqdefault.jpg";

  // With an empty history, Screen::backToPage() goes to its fallback whenever the requested page
  // cannot be used.
  myapp.reSce.clear();
  myapp.appName = "青禾坊";

  myapp.title = {"店家資訊", "我的最愛", "審核中",   "關於",     "選擇地區", "店家資訊",
                 "蔬食頻道", "我的最愛", "服務條款", "新增店家", "近期活動"};
  // Runs from no stars to five, so the text for n stars is entry n + 1, matching the 0 to 5 of
  // starPreset().
  myapp.starTip = {"尚未評分", "很不推薦", "不推薦", "還可以", "推薦", "大力推薦"};
  myapp.strings = {"未填寫",
                   "感謝您的評分",
                   "加入我的最愛",
                   "移除我的最愛",
                   "加入我的最愛失敗",
                   "移除我的最愛失敗",
                   "確定",
                   "取消",
                   "是",
                   "否",
                   "訊息",
                   "活動官網："};
  myapp.reportTip = {
      "確定回報？", "回報成功", "已重覆回報唷",
      "請輸入事由", "錯誤回報", "感謝您的協助，請提供此店家的正確資訊。我們會盡快查證並更新資訊！"};
  // The order follows the report kinds: the first entry, wrong phone or address, and the third,
  // corrected information, match kinds 1 and 3 of openReportInput().
  myapp.report = {{"電話或地址錯誤", {}}, {"歇業", {}}, {"修正店家資訊", {}}, {"取消", {}}};
  // The first two match the choices 1 (distance) and 2 (rating) of Screen::selectSort().
  myapp.sortTitle = {"依距離", "依評分", "依地區"};
  myapp.errorTip = {"網路異常,請稍候再次嘗試"};
}

void fillMyapp(Myapp& myapp, const MyappSettings& settings, std::string deviceId) {
  // deviceId is moved into the state here; the next call reads it from there.
  fillMyappDefaults(myapp, std::move(deviceId));
  fillMyappRest(myapp, settings);
}

}  // namespace qinghe::app
