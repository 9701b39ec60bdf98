#pragma once

#include <optional>
#include <string>

#include "app/shell/app.h"
#include "app/shell/screen.h"
#include "engine/widgets/scroll_view.h"
#include "screens/paged_list.h"
#include "screens/title_bar.h"
#include "services/envelopes.h"

namespace qinghe::screens {

// `video_list`, the videos of one category as video rows (VideoRow), page by page.
// Parameters: `title`, the category's name (the bar's title and the `name` sent to
// VIDEO_SEARCH_URL), and `page`, the screen its back button returns to.
//
// The first page loads at creation under the loading overlay; later pages follow when the
// list is scrolled past its end and the held `nextPageToken` is not empty. "查無資料" stands
// for a category without videos; a failed page changes nothing. A tapped row sets `videoID`
// and opens `video_detail`. The back button leaves for `page` (Screen::backToPage; without
// history, `video_menu`).
class VideoListScene final : public app::Screen {
 public:
  using Screen::Screen;
  void create(const engine::SceneParams& params) override;
  void show(engine::Phase phase, const engine::SceneParams& params) override;

  // For tests.
  engine::ScrollView* list() const { return list_->scroll(); }
  const std::optional<services::VideoList>& heldList() const { return list_->held(); }
  engine::Button* backButton() const { return bar_.back; }

 private:
  std::string category_;
  std::string page_;
  TitleBar bar_;
  std::optional<PagedList<services::Video>> list_;
};

}  // namespace qinghe::screens
