#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "app/shell/app.h"
#include "app/shell/screen.h"
#include "engine/display/group.h"
#include "engine/display/text.h"
#include "engine/widgets/button.h"
#include "engine/widgets/scroll_view.h"
#include "screens/paged_list.h"
#include "screens/search_bar.h"
#include "services/envelopes.h"

namespace qinghe::screens {

// `search_video_input`, the video search: SearchBar ("請輸入影片名稱") and below it the
// results as video rows (VideoRow), page by page. A search shows its first page under the
// loading overlay, replacing any rows shown, and "查無影片" when nothing matches. Later pages
// of the same search follow when the list is scrolled past its end.
//
// The back button drops the last history entry, removes this screen and fades to the screen
// now last in the history.
class SearchVideoInputScene final : public app::Screen {
 public:
  static constexpr const char* kNothingFound = "查無影片";

  using Screen::Screen;
  void create(const engine::SceneParams& params) override;
  void show(engine::Phase phase, const engine::SceneParams& params) override;
  void hide(engine::Phase phase) override;
  void destroy() override;

  // For tests.
  engine::TextInput* field() const { return bar_->field(); }
  engine::Button* clearButton() const { return bar_->clearButton(); }
  engine::Button* backButton() const { return bar_->backButton(); }
  engine::ScrollView* list() const { return list_->scroll(); }
  const std::optional<services::VideoList>& heldList() const { return list_->held(); }
  bool editing() const { return bar_->editing(); }

 private:
  void makeList();
  void reset();
  void search(const std::string& text);
  void goBack();

  std::optional<SearchBar> bar_;
  engine::Group* listLayer_ = nullptr;
  std::optional<PagedList<services::Video>> list_;
  // "查無影片" while it is shown.
  engine::Text* nothingFound_ = nullptr;
  // The text of the search whose results are shown.
  std::string query_;
};

}  // namespace qinghe::screens
