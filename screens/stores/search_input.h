#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "app/shell/app.h"
#include "app/shell/screen.h"
#include "engine/display/group.h"
#include "engine/widgets/button.h"
#include "engine/widgets/scroll_view.h"
#include "screens/paged_list.h"
#include "screens/search_bar.h"
#include "services/envelopes.h"

namespace qinghe::screens {

// `search_input`, the store search: a native text field in a light title bar, the stores
// whose names match the confirmed text as store cards, page by page, and, when nothing
// matches, "查無資料" with the link "要新增店家嗎？" to the add-store form.
//
// The field and its rules are SearchBar's: the field takes the keyboard focus each time the
// screen has been shown, an edit drops the results and the done key searches the text.
class SearchInputScene final : public app::Screen {
 public:
  static constexpr double kShadeHeight = 5;

  using Screen::Screen;
  void create(const engine::SceneParams& params) override;
  void show(engine::Phase phase, const engine::SceneParams& params) override;
  void hide(engine::Phase phase) override;
  void destroy() override;

  // The text of the latest search; kept while its results are shown.
  const std::string& searchedText() const { return searched_; }
  // The field is in an editing phase (it holds the keyboard focus).
  bool editing() const { return bar_->editing(); }
  // The results held: absent before a search, after an edit and after a search that found
  // nothing.
  const services::StoreList* heldList() const;

  // For tests.
  engine::TextInput* field() const { return bar_->field(); }
  engine::Button* clearButton() const { return bar_->clearButton(); }
  engine::ScrollView* list() const { return list_->scroll(); }

 private:
  void buildList(double top, double width, double height);
  void buildResults(const services::StoreList& held, std::size_t from, engine::ScrollView& scroll);
  void addStoreOffer(engine::ScrollView& scroll);

  engine::Group* listLayer_ = nullptr;
  std::optional<PagedList<services::StoreSummary>> list_;
  std::optional<SearchBar> bar_;
  std::string searched_;
};

}  // namespace qinghe::screens
