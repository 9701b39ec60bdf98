#pragma once

#include <cstddef>
#include <optional>

#include "app/shell/app.h"
#include "app/shell/screen.h"
#include "engine/display/group.h"
#include "engine/widgets/button.h"
#include "engine/widgets/scroll_view.h"
#include "screens/paged_list.h"
#include "services/envelopes.h"

namespace qinghe::screens {

// `user_add_list`, the stores proposed by users that await review ("審核中"), page by page,
// as UserAddStoreListModel cards; the sample card when the first page holds none. A
// floating add button opens the add-store form. The list is loaded at creation only, so a
// store proposed meanwhile appears when the screen is made anew.
class UserAddListScene final : public app::Screen {
 public:
  static constexpr double kFloatButtonSize = 56;
  static constexpr double kFloatButtonMargin = 16;
  static constexpr double kListBottomSpace = 80;

  using Screen::Screen;
  void create(const engine::SceneParams& params) override;
  void show(engine::Phase phase, const engine::SceneParams& params) override;

  // Absent until the first page has arrived; the sample card is not part of it.
  const std::optional<services::UserAddedList>& heldList() const { return list_->held(); }
  // The sample card is shown in place of an empty first page.
  bool showsSample() const { return sample_ != nullptr; }

  // For tests.
  engine::ScrollView* list() const { return list_->scroll(); }
  engine::Button* addButton() const { return add_; }

 private:
  void buildList(double top, double width, double height);
  void buildCards(const services::UserAddedList& held, std::size_t from,
                  engine::ScrollView& scroll);
  void buildAddButton(double width, double height);

  engine::Group* listLayer_ = nullptr;
  std::optional<PagedList<services::UserAddedStore>> list_;
  // The sample card's group while it is shown.
  engine::Group* sample_ = nullptr;
  engine::Button* add_ = nullptr;
};

}  // namespace qinghe::screens
