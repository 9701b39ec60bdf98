#pragma once

#include <array>
#include <string_view>

#include "app/shell/app.h"
#include "app/shell/screen.h"
#include "engine/widgets/button.h"
#include "engine/widgets/scroll_view.h"

namespace qinghe::screens {

// One fixed category of the video channel: its name is what the video list sends.
struct VideoCategory {
  std::string_view name;
  // Under "images/".
  std::string_view icon;
};

// The categories, in the order the menu lists them.
inline constexpr std::array<VideoCategory, 4> kVideoCategories = {{
    {"料理食譜", "movie_g.png"},
    {"健康資訊", "mood_g.png"},
    {"店家影片", "home_g.png"},
    {"新聞報導", "dvr_g.png"},
}};

// `video_menu`, the entry of the video channel (side-menu entry 4): a title bar with the
// menu button, "蔬食頻道" and the search button, and a list of the four categories. A touch
// released on a category opens its `video_list`; one that moves past engine::kDragSlop
// scrolls the list instead. The search button opens `search_video_input`. The banner is
// hidden whenever the screen is about to show.
class VideoMenuScene final : public app::Screen {
 public:
  static constexpr double kRowHeight = 50;
  static constexpr double kIconSize = 20;

  using Screen::Screen;
  void create(const engine::SceneParams& params) override;
  void show(engine::Phase phase, const engine::SceneParams& params) override;

  // A panel over it has started to hide: a touch that began before it presses nothing.
  void overlayEnded();

  // For tests.
  engine::ScrollView* list() const { return list_; }
  engine::Button* searchButton() const { return search_; }

 private:
  engine::ScrollView* list_ = nullptr;
  engine::Button* search_ = nullptr;
};

}  // namespace qinghe::screens
