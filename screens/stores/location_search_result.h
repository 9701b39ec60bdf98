#pragma once

#include <optional>
#include <string>

#include "app/shell/app.h"
#include "app/shell/openers.h"
#include "app/shell/screen.h"
#include "engine/display/group.h"
#include "engine/display/text.h"
#include "engine/widgets/scroll_view.h"
#include "screens/paged_list.h"
#include "services/envelopes.h"

namespace qinghe::screens {

// `location_search_result`, the stores of a county or of one town (parameters `data` and
// `kind`, AreaChoice), as store cards page by page, narrowed by the types of `selectType`.
// Title bar with the back button, `data` alone as the title, and the type-filter button. Confirming
// the filter reloads the list from its first page 200 ms later. The back button and the back key
// drop it from the history and show `location` again as it was left. Destroyed, it empties
// `selectType`. Parameters that name no place show "查無資料" and request nothing.
class LocationSearchResultScene final : public app::Screen {
 public:
  static constexpr engine::TimeMs kFilterReloadDelayMs = 200;

  using Screen::Screen;
  void create(const engine::SceneParams& params) override;
  void show(engine::Phase phase, const engine::SceneParams& params) override;
  void destroy() override;

  // The type filter has closed: a touch that began before it presses nothing.
  void overlayEnded();
  // The type filter was confirmed.
  void selectLevel();

  // Absent when the parameters name no place.
  const std::optional<app::AreaChoice>& choice() const { return choice_; }
  // Absent until the first page after a (re)load has arrived.
  const std::optional<services::StoreList>& heldList() const { return list_->held(); }

  // For tests.
  engine::ScrollView* list() const { return list_->scroll(); }
  engine::Text* titleText() const { return title_; }
  engine::Group* filterButton() const { return filter_; }

 private:
  void goBack();

  std::optional<app::AreaChoice> choice_;
  std::optional<PagedList<services::StoreSummary>> list_;
  engine::Text* title_ = nullptr;
  engine::Group* filter_ = nullptr;
};

}  // namespace qinghe::screens
