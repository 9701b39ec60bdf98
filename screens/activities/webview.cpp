/*
 * Places a native web view below a title bar and loads the page named in the scene's parameters:
 * create() sends the first request, and show() sends another only when its parameters name a
 * different page.
 */
#include "screens/activities/webview.h"

#include "engine/display/stage.h"
#include "engine/native/scene_link.h"
#include "screens/title_bar.h"

namespace qinghe::screens {

namespace {

std::string urlOf(const engine::SceneParams& params) {
  // Parameters of another type give an empty string, which load() treats as nothing to do.
  if (!params.is_object()) return {};
  const auto it = params.find("url");
  return it != params.end() && it->is_string() ? it->get<std::string>() : std::string{};
}

}  // namespace

void WebViewScene::create(const engine::SceneParams& params) {
  addToBack();
  const double width = stage().contentWidth();
  const double height = stage().contentHeight();
  const TitleBar bar =
      buildTitleBar(app(), view(), "", TitleButton::Back, [this] { app().backPrePage(); });
  back_ = bar.back;

  // The view follows this scene: hidden under overlays and while hiding, gone with it.
  engine::linkScene(app().native(), *this);
  const double viewHeight = height - bar.height;
  // Placed by its centre: on a screen 480 high with a bar of 50, the view is 430 high and centred
  // at 265, so it spans 50 to 480.
  web_ = app().native().addWebView(engine::NativePlacement{width / 2, bar.height + viewHeight / 2,
                                                           width, viewHeight, token(), &view()});
  web_->request(urlOf(params));
}

void WebViewScene::show(engine::Phase phase, const engine::SceneParams& params) {
  if (phase == engine::Phase::Will) load(params);
}

void WebViewScene::load(const engine::SceneParams& params) {
  const std::string url = urlOf(params);
  if (web_ == nullptr || web_->removed() || url.empty() || url == web_->lastUrl()) return;
  web_->request(url);
}

}  // namespace qinghe::screens
