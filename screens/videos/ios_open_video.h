#pragma once

#include "app/shell/app.h"
#include "app/shell/screen.h"
#include "engine/native/web_view.h"
#include "engine/widgets/button.h"

namespace qinghe::screens {

// `ios_open_video`, the in-app player of iOS: a title bar with an empty title and the back
// button, and below it a web view on the watch page of `videoID`, as wide as the screen
// and filling the rest of it. The web view follows the scene: it is hidden while the scene
// hides or an overlay covers it, and goes with it. The back button goes back through the
// history (App::backPrePage): this scene goes, and the screen that opened it shows again.
class IosOpenVideoScene final : public app::Screen {
 public:
  using Screen::Screen;
  void create(const engine::SceneParams& params) override;

  // For tests.
  engine::WebView* webView() const { return web_; }
  engine::Button* backButton() const { return back_; }

 private:
  engine::WebView* web_ = nullptr;
  engine::Button* back_ = nullptr;
};

}  // namespace qinghe::screens
