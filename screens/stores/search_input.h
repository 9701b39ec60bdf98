#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "app/shell/app.h"
#include "app/shell/screen.h"
#include "engine/display/group.h"
#include "engine/native/text_input.h"
#include "engine/widgets/button.h"
#include "engine/widgets/scroll_view.h"
#include "screens/paged_list.h"
#include "services/envelopes.h"

namespace qinghe::screens {

// `search_input`, the store search: a native text field in a light title bar, the stores
// whose names match the confirmed text as store cards, page by page, and, when nothing
// matches, "查無資料" with the link "要新增店家嗎？" to the add-store form.
//
// The field takes the keyboard focus each time the screen has been shown. Any change of its
// text during an editing phase drops the results; the return key closes the keyboard and
// searches for a text that is not empty. A change that takes the text past kMaxChars
// characters (textCode::countStringLen) is undone. The clear control, shown while the field
// holds text, empties it, drops the results and keeps the keyboard open.
class SearchInputScene final : public app::Screen {
 public:
  static constexpr std::size_t kMaxChars = 30;
  static constexpr double kShadeHeight = 5;
  static constexpr double kFieldTextSize = 18;

  using Screen::Screen;
  void create(const engine::SceneParams& params) override;
  void show(engine::Phase phase, const engine::SceneParams& params) override;

  // The text of the latest search; kept while its results are shown.
  const std::string& searchedText() const { return searched_; }
  // The field is in an editing phase (it holds the keyboard focus).
  bool editing() const { return editing_; }
  // The results held: absent before a search, after an edit and after a search that found
  // nothing.
  const services::StoreList* heldList() const;

  // For tests.
  engine::TextInput* field() const { return field_; }
  engine::Button* clearButton() const { return clear_; }
  engine::ScrollView* list() const { return list_->scroll(); }

 private:
  void buildTitleBar();
  void buildList(double top, double width, double height);
  void buildResults(const services::StoreList& held, std::size_t from, engine::ScrollView& scroll);
  void addStoreOffer(engine::ScrollView& scroll);
  void onFieldEvent(const engine::TextInputEvent& event);
  void onClear();
  void setClearShown(bool shown);
  void search();

  engine::Group* listLayer_ = nullptr;
  std::optional<PagedList<services::StoreSummary>> list_;
  engine::TextInput* field_ = nullptr;
  engine::Button* clear_ = nullptr;
  // The latest text within the limit.
  std::string accepted_;
  std::string searched_;
  bool editing_ = false;
};

}  // namespace qinghe::screens
