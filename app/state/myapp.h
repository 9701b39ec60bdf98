#pragma once

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/state/area.h"
#include "app/state/colour.h"
#include "app/state/one_based.h"
#include "qinghe/settings.h"

namespace qinghe::app {

// Icon files of one side-menu entry, under `Myapp::image`.
struct MenuIcon {
  std::string normal;
  std::string selected;

  friend bool operator==(const MenuIcon&, const MenuIcon&) = default;
};

// One of the report choices; its position (1 to 3) is the report type sent.
struct ReportChoice {
  std::string title;
  std::vector<std::string> sub;

  friend bool operator==(const ReportChoice&, const ReportChoice&) = default;
};

enum class Progress { None, Download };

// Options of a backend request or an image download.
struct NetworkOptions {
  Progress progress = Progress::None;
  std::chrono::milliseconds timeout{0};

  friend bool operator==(const NetworkOptions&, const NetworkOptions&) = default;
};

enum class Modality { Modal, NonModal };

// How an overlay scene is opened.
struct OverlayOptions {
  Modality modality = Modality::NonModal;
  std::string effect;
  std::chrono::milliseconds time{0};

  friend bool operator==(const OverlayOptions&, const OverlayOptions&) = default;
};

// Settings of the build that the app state is made from; the command line may
// override them.
struct MyappSettings {
  std::string preUrl = settings::kPreUrl;
  std::string youtubeApiBase = settings::kYoutubeApiBase;
  std::string thumbnailBase = settings::kThumbnailBase;
  std::string apiKey = settings::kApiKey;
};

// The app's shared state: settings, texts, endpoint addresses, the position and the
// values that screens share. The app owns one and hands it to its modules; a
// default-made record is empty until the fill functions below have run. Lists that
// other modules name by position are OneBased.
struct Myapp {
  // Position and address, updated by the location service.
  double latitude = 0;
  double longitude = 0;
  std::string location;
  std::string county;
  std::string towns;
  std::string address;
  std::string deviceID;

  // Start-up data.
  OneBased<std::string> typeList;
  OneBased<std::string> selectType;
  OneBased<Area> areaList;
  int activityCount = 0;
  int mealCount = 0;
  int favoCount = 0;
  int videoCount = 0;
  int addCount = 0;
  std::optional<std::string> videoID;

  // Navigation and overlay state.
  OneBased<std::string> reSce;
  OneBased<std::string> menuList;
  OneBased<MenuIcon> menuIcon;
  std::string image;
  int selectPage = 0;
  bool menuOpen = false;
  bool showOverlay = false;

  // Network and overlay options.
  NetworkOptions reParams;
  NetworkOptions downParams;
  std::map<std::string, std::string> headers;
  OverlayOptions loadPOpt;

  // Backend endpoints. Those used with the device id already end in "?User=" and it.
  std::string PRE_URL;
  std::string SER_CHECK_VERSION_URL;
  std::string LOGIN_URL;
  std::string TYPE_LIST_URL;
  std::string CITY_URL;
  std::string AREA_DIS_URL;
  std::string AREA_URL;
  std::string SER_ALL_URL;
  std::string STORE_DETAIL_URL;
  std::string FAVO_LIST_URL;
  std::string ADD_FAVO_URL;
  std::string DEL_FAVO_URL;
  std::string SCORE_URL;
  std::string REPORT_URL;
  std::string ADD_STORE_URL;
  std::string USER_ADD_LIST_URL;
  std::string ACTIVITY_LIST_URL;
  std::string ACTIVITY_IMG_URL;
  std::string VIDEO_SEARCH_URL;
  std::string COUNT_URL;

  // YouTube services.
  std::string apiKey;
  std::string YOUTU_PRE_URL;
  std::string VD_URL;
  std::string VDP_URL;
  std::string VDP_Suffix_URL;

  // Texts.
  std::string appName;
  OneBased<std::string> title;
  OneBased<std::string> starTip;
  OneBased<std::string> strings;
  OneBased<std::string> reportTip;
  OneBased<ReportChoice> report;
  OneBased<std::string> sortTitle;
  OneBased<std::string> errorTip;

  // Display settings.
  OneBased<std::string> font;
  int videoItemHeight = 0;
  Rgba mainColor;
  Rgba mainColor1;
  Rgba mainColor3;
  OneBased<Rgba> kindColor;
  VerticalGradient shadowPaint;
  VerticalGradient menuShadowPaint;

  // The default background; the splash and the store detail turn it white while shown.
  static constexpr Rgba backgroundGrey = Rgba::hex(0xE3E3E3);
};

// Start-up's first fill: position and address defaults (Kaohsiung), fonts, the icon
// folder, the menu flags, `selectPage` 2, empty type and area lists, and the device id.
void fillMyappDefaults(Myapp& myapp, std::string deviceId);

// Start-up's second fill: counts, network and overlay options, paints, menu lists,
// colours, endpoint and YouTube constants, an empty history, the app name and the text
// lists. The endpoints that carry the device id take it from `myapp.deviceID`, so this
// runs after fillMyappDefaults.
void fillMyappRest(Myapp& myapp, const MyappSettings& settings);

// Both fills in order: every value of a fresh start except `videoID`.
void fillMyapp(Myapp& myapp, const MyappSettings& settings, std::string deviceId);

}  // namespace qinghe::app
