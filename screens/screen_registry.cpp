#include "screens/screen_registry.h"

#include <utility>

#include "screens/about/about.h"
#include "screens/about/term_services.h"
#include "screens/activities/activity.h"
#include "screens/activities/activity_detail.h"
#include "screens/activities/bull_img.h"
#include "screens/activities/webview.h"
#include "screens/placeholder_scene.h"
#include "screens/store/add_store.h"
#include "screens/store/report_input.h"
#include "screens/store/report_pop.h"
#include "screens/store/stars.h"
#include "screens/store/store_detail.h"
#include "screens/store/user_add_list.h"
#include "screens/stores/favorite.h"
#include "screens/stores/favourite_transfer.h"
#include "screens/stores/index_scene.h"
#include "screens/stores/location.h"
#include "screens/stores/location_search_result.h"
#include "screens/stores/search_input.h"
#include "screens/stores/select_type.h"
#include "screens/stores/sort_float_btn.h"
#include "screens/videos/ios_open_video.h"
#include "screens/videos/search_video_input.h"
#include "screens/videos/video_detail.h"
#include "screens/videos/video_list.h"
#include "screens/videos/video_menu.h"

namespace qinghe::screens {

void registerScreens(app::App& app) {
  registerPlaceholders(app);
  // Screens that are built register here, after the placeholders, one line each.
  app.registerScene<IndexScene>("index");
  app.registerScene<SortFloatBtnScene>("sortFloatBtn");
  app.registerScene<SelectTypeScene>("selectType");
  app.registerScene<SearchInputScene>("search_input");
  app.registerScene<UserAddListScene>("user_add_list");
  app.registerScene<StarsScene>("stars");
  app.registerScene<ReportPopScene>("report_pop");
  app.registerScene<ReportInputScene>("report_input");
  app.registerScene<ActivityScene>("activity");
  app.registerScene<ActivityDetailScene>("activityDetail");
  app.registerScene<WebViewScene>("webview");
  app.registerScene<StoreDetailScene>("store_detail");
  app.registerScene<BullImgScene>("bull_img");
  app.registerScene<AboutScene>("about");
  app.registerScene<TermServicesScene>("term_services");
  app.registerScene<FavoriteScene>("favorite");
  // The string is the scene's name, not the class name: here it is spelled "favorite" while the
  // class has "Favourite". Renaming a class leaves its scene's name as it was.
  app.registerScene<FavouriteTransferScene>("favorite_transfer");
  app.registerScene<LocationScene>("location");
  app.registerScene<LocationSearchResultScene>("location_search_result");
  app.registerScene<AddStoreScene>("add_store");
  app.registerScene<VideoMenuScene>("video_menu");
  app.registerScene<VideoListScene>("video_list");
  app.registerScene<VideoDetailScene>("video_detail");
  app.registerScene<IosOpenVideoScene>("ios_open_video");
  app.registerScene<SearchVideoInputScene>("search_video_input");
}

// The caller owns the returned app and decides how long it lives; host is only borrowed by
// reference. options is taken by value and moved on into the App.
std::unique_ptr<app::App> launchApp(engine::Host& host, app::AppOptions options) {
  auto app = std::make_unique<app::App>(host, std::move(options));
  // Has to come before start(), which would otherwise run with no scene registered.
  registerScreens(*app);
  app->start();
  return app;
}

}  // namespace qinghe::screens
