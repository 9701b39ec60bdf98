/*
 * Builds the player in one pass: the title bar comes first because its height decides the space
 * left for the native web view, which is placed and linked to the scene before it is given a page
 * to load.
 */
#include "screens/videos/ios_open_video.h"

#include "engine/display/stage.h"
#include "engine/native/native_ui.h"
#include "engine/native/scene_link.h"
#include "screens/title_bar.h"
#include "screens/youtube_links.h"

namespace qinghe::screens {

void IosOpenVideoScene::create(const engine::SceneParams&) {
  addToBack();
  const TitleBar bar =
      buildTitleBar(app(), view(), "", TitleButton::Back, [&app = app()] { app.backPrePage(); });
  back_ = bar.back;

  const double width = stage().contentWidth();
  const double height = stage().contentHeight() - bar.height;
  engine::NativePlacement place;
  // x and y give the centre of the web view, not its corner.
  place.x = width / 2;
  place.y = bar.height + height / 2;
  place.width = width;
  place.height = height;
  place.owner = token();
  place.screen = &view();
  web_ = app().native().addWebView(place);
  engine::linkScene(app().native(), *this);
  web_->request(youtubeWatchPage(myapp().videoID.value_or("")));
}

}  // namespace qinghe::screens
