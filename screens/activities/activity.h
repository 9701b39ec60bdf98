#pragma once

#include <optional>

#include "app/shell/app.h"
#include "app/shell/screen.h"
#include "engine/display/group.h"
#include "engine/display/text.h"
#include "engine/widgets/scroll_view.h"
#include "screens/paged_list.h"
#include "services/envelopes.h"

namespace qinghe::screens {

// `activity`, the recent activities: one of the six top-level screens. Title bar with the
// menu button, "近期活動" and, once the first page has arrived, the count " - " + `sum` +
// "筆"; below it the activity tiles (ActivityModel), two to a row, page by page from
// `ACTIVITY_LIST_URL` (PagedList: the loading overlay, the next page at the end of the list,
// failures that keep what is shown). The count keeps the first page's `sum`. Hides the banner
// as it is about to show; when the side menu closes, no object of the screen keeps a touch.
// Opened without parameters.
class ActivityScene final : public app::Screen {
 public:
  static constexpr double kListBottomSpace = 10;

  using Screen::Screen;
  void create(const engine::SceneParams& params) override;
  void show(engine::Phase phase, const engine::SceneParams& params) override;
  // A panel over it has started to hide: a touch that began before it presses nothing.
  void overlayEnded();

  // Absent until the first page has arrived.
  const std::optional<services::ActivityList>& heldList() const { return list_->held(); }

  // For tests.
  engine::ScrollView* list() const { return list_->scroll(); }
  engine::Text* countText() const { return count_; }

 private:
  void buildList(double top, double width, double height);

  engine::Group* listLayer_ = nullptr;
  std::optional<PagedList<services::Activity>> list_;
  engine::Text* count_ = nullptr;
};

}  // namespace qinghe::screens
