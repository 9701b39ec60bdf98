#pragma once

#include <optional>

#include "app/shell/app.h"
#include "app/shell/screen.h"
#include "engine/display/group.h"
#include "engine/widgets/scroll_view.h"
#include "screens/paged_list.h"
#include "services/envelopes.h"
#include "services/transfer_records.h"

namespace qinghe::screens {

// `favorite`, the stores this device has marked as favourites, as store cards, page by
// page: title bar with the menu button and "我的最愛", the cards below it, "查無資料" when
// there are none. The list is fetched once, at creation; shown again, the screen keeps its
// cards and scroll position. The store page removes this scene after a favourite has
// changed, so the next visit builds it afresh. Opened without parameters.
//
// The title bar's button at the right opens `favorite_transfer`; once the favourites of
// another device have come over, the list and the menu counts load again and the tip
// "已移入 N 家店" follows the list's answer.
class FavoriteScene final : public app::Screen {
 public:
  // Entry of `title`.
  static constexpr std::size_t kTitle = 8;

  using Screen::Screen;
  void create(const engine::SceneParams& params) override;
  void show(engine::Phase phase, const engine::SceneParams& params) override;

  // The side menu has closed: a touch that began before it presses nothing.
  void overlayEnded();

  // Absent until the first page has arrived.
  const std::optional<services::StoreList>& heldList() const { return list_->held(); }
  // For tests.
  engine::ScrollView* list() const { return list_->scroll(); }
  engine::Button* transferButton() const { return transfer_; }

  // How long the tip after a move stays.
  static constexpr engine::TimeMs kMovedTipMs = 2000;

 private:
  void moved(const services::TransferMoved& moved);

  std::optional<PagedList<services::StoreSummary>> list_;
  engine::Button* transfer_ = nullptr;
  // The tip to show once the list has answered after a move; "" when none.
  std::string movedTip_;
};

}  // namespace qinghe::screens
