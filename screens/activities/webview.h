#pragma once

#include <string>

#include "app/shell/app.h"
#include "app/shell/screen.h"
#include "engine/native/web_view.h"
#include "engine/widgets/button.h"

namespace qinghe::screens {

// `webview`: a web page inside the app. Title bar with the back control and no title; below
// it a native web view as wide as the screen that loads the parameter `url`. The view is
// hidden while the screen hides or an overlay covers it, and removed with the scene. The back
// control goes back with `backPrePage` (this screen is destroyed, the one before it shown
// again with a 200 ms fade); the back key does the same.
class WebViewScene final : public app::Screen {
 public:
  using Screen::Screen;
  void create(const engine::SceneParams& params) override;
  void show(engine::Phase phase, const engine::SceneParams& params) override;

  // For tests.
  engine::WebView* webView() const { return web_; }
  engine::Button* backButton() const { return back_; }

 private:
  // Loads the page of params' `url` when it names another page than the one shown.
  void load(const engine::SceneParams& params);

  engine::WebView* web_ = nullptr;
  engine::Button* back_ = nullptr;
};

}  // namespace qinghe::screens
