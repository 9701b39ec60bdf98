#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "app/shell/app.h"
#include "app/shell/screen.h"
#include "engine/display/group.h"
#include "engine/display/text.h"
#include "engine/native/text_input.h"
#include "engine/widgets/button.h"
#include "engine/widgets/scroll_view.h"
#include "screens/paged_list.h"
#include "services/envelopes.h"

namespace qinghe::screens {

// `search_video_input`, the video search. A light grey title bar with the back button, a
// native one-line field in its middle ("請輸入影片名稱", text size 18, no background, no
// autocorrection, the done key) and the clear button "images/close_w.png" at its right end,
// shown and tappable only while the field holds text; below, the results as video rows
// (VideoRow), page by page.
//
// Field rules: while an editing phase is open, every change of the text drops the results;
// a text of more than kMaxLength characters (textCode::countStringLen) is put back to the
// last accepted one. The done key takes the focus away and, when the field holds text,
// searches it: the first page under the loading overlay, replacing any rows shown, and
// "查無影片" when nothing matches. Later pages of the same search follow when the list is
// scrolled past its end. The clear button keeps the keyboard, empties the field and drops
// the results.
//
// Showing makes the field visible and focuses it, so the keyboard opens; hiding makes it
// invisible. The back button drops the last history entry, removes this screen and fades
// to the screen now last in the history.
class SearchVideoInputScene final : public app::Screen {
 public:
  static constexpr std::size_t kMaxLength = 30;
  static constexpr const char* kNothingFound = "查無影片";

  using Screen::Screen;
  void create(const engine::SceneParams& params) override;
  void show(engine::Phase phase, const engine::SceneParams& params) override;
  void hide(engine::Phase phase) override;
  void destroy() override;

  // For tests.
  engine::TextInput* field() const { return field_; }
  engine::Button* clearButton() const { return clear_; }
  engine::Button* backButton() const { return back_; }
  engine::ScrollView* list() const { return list_->scroll(); }
  const std::optional<services::VideoList>& heldList() const { return list_->held(); }
  bool editing() const { return editing_; }

 private:
  void onField(const engine::TextInputEvent& event);
  void showClearButton(bool shown);
  void makeList();
  void reset();
  void search();
  void clear();
  void goBack();

  engine::TextInput* field_ = nullptr;
  engine::Button* clear_ = nullptr;
  engine::Button* back_ = nullptr;
  engine::Group* listLayer_ = nullptr;
  std::optional<PagedList<services::Video>> list_;
  // "查無影片" while it is shown.
  engine::Text* nothingFound_ = nullptr;
  bool editing_ = false;
  std::string accepted_;
  // The text of the search whose results are shown.
  std::string query_;
};

}  // namespace qinghe::screens
