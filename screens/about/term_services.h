#pragma once

#include <string>
#include <vector>

#include "app/shell/app.h"
#include "app/shell/screen.h"
#include "engine/widgets/scroll_view.h"

namespace qinghe::screens {

// The terms of service as three blocks of text: the welcome (naming the app as 「appName」),
// the acceptance and the users' own postings; the six kinds of posting that are not allowed;
// the YouTube videos and the outside links.
std::vector<std::string> termsOfService(const std::string& appName);

// `term_services`: the terms in a scroll view under a title bar with the back control, which
// returns to `about`. Built whole at creation.
class TermServicesScene final : public app::Screen {
 public:
  static constexpr double kTextSize = 12;
  static constexpr double kSideMargin = 10;
  static constexpr double kBlockGap = 5;

  using Screen::Screen;
  void create(const engine::SceneParams& params) override;
  void show(engine::Phase phase, const engine::SceneParams& params) override;

  // For tests.
  engine::ScrollView* scroll() const { return scroll_; }

 private:
  void back();

  engine::ScrollView* scroll_ = nullptr;
};

}  // namespace qinghe::screens
