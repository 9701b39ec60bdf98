#pragma once

#include <array>
#include <cstddef>
#include <vector>

#include "app/shell/app.h"
#include "app/shell/screen.h"
#include "engine/anim/tween.h"
#include "engine/display/group.h"
#include "engine/display/image.h"
#include "engine/display/rect.h"
#include "engine/display/text.h"
#include "engine/widgets/scroll_view.h"

namespace qinghe::app {

// `menu`: the side drawer, a modal overlay that lists the six top-level screens of
// `menuList`, with counts for the first four, and moves between them. It is built anew,
// and asks for the counts again, each time it is shown. It tells the screen beneath
// (OverlayWatch) PanelMoment::Began as it starts to show and Ended as it starts to hide. Closing
// itself, it hides only itself, never an overlay that has taken its place.
class MenuScene final : public AppScene {
 public:
  static constexpr std::size_t kEntries = 6;
  // Entries 1 to 4 carry a count label.
  static constexpr std::size_t kCountedEntries = 4;
  static constexpr double kRowHeight = 45;
  static constexpr engine::TimeMs kSlideInMs = 250;
  static constexpr engine::TimeMs kCloseDelayMs = 50;
  static constexpr engine::TimeMs kSlideOutMs = 150;
  static constexpr engine::TimeMs kFlashMs = 50;

  using AppScene::AppScene;
  void create(const engine::SceneParams& params) override;
  void show(engine::Phase phase, const engine::SceneParams& params) override;
  void hide(engine::Phase phase) override;
  void destroy() override;

  // For tests: the backdrop, the sliding drawer (panel, header, shade, icon and list), the
  // list, entry k's row tap area (null for the selected entry), its count label (null for
  // entries 5 and 6) and the selected entry's mark.
  engine::Rect* backdrop() const { return backdrop_; }
  engine::Group* drawer() const { return drawer_; }
  engine::ScrollView* list() const { return list_; }
  engine::Rect* rowTapArea(std::size_t entry) const;
  engine::Text* countLabel(std::size_t entry) const;
  engine::Image* mark() const { return mark_; }
  // The drawer's x when it rests open, and when it waits beyond the left edge.
  double restX() const { return 0; }
  double hiddenX() const { return hiddenX_; }

 private:
  void buildHeader(double width, double visibleWidth);
  void buildList(double top, double visibleWidth);
  void requestCounts();
  void tapEntry(std::size_t entry);
  void closeBySlide();

  engine::Rect* backdrop_ = nullptr;
  engine::Group* drawer_ = nullptr;
  engine::ScrollView* list_ = nullptr;
  engine::Image* mark_ = nullptr;
  std::array<engine::Rect*, kEntries> rowTaps_{};
  std::array<engine::Rect*, kEntries> rowFlashes_{};
  std::array<engine::Text*, kEntries> counts_{};
  std::vector<engine::TweenId> openTweens_;
  double hiddenX_ = 0;
  bool leaving_ = false;
  bool closedByBackKey_ = false;
};

}  // namespace qinghe::app
