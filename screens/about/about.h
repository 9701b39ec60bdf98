#pragma once

#include <string>
#include <vector>

#include "app/shell/app.h"
#include "app/shell/screen.h"
#include "engine/display/line.h"
#include "engine/display/text.h"
#include "engine/widgets/button.h"

namespace qinghe::screens {

// The about page's version line: the app's name directly followed by the version text the
// platform reports ("青禾坊1.2"), or the name alone when it reports none.
std::string aboutVersionLine(const std::string& appName, const std::string& version);

// `about`, the last screen of the side menu: the app's icon, the version line, four entries
// (給個好評 and 意見回饋 open the store page, 分享朋友 shares it, 服務條款 opens the terms), the
// copyright notice and the feedback address, which opens a mail to it. Built whole at creation.
class AboutScene final : public app::Screen {
 public:
  static constexpr double kIconSize = 70;
  static constexpr double kEntryIconSize = 30;
  static constexpr double kRowHeight = 50;

  // The share message; the store page goes with it as its one link.
  static constexpr const char* kShareMessage = "好用的素食店家找尋app,分享給你：";

  using Screen::Screen;
  void create(const engine::SceneParams& params) override;
  // A panel over it has started to hide: a touch that began before it presses nothing.
  void overlayEnded();

  // For tests.
  engine::Text* versionLine() const { return version_; }
  const std::vector<engine::Button*>& entries() const { return entries_; }
  engine::Text* mailLink() const { return mail_; }

 private:
  void addEntry(double centreY, const std::string& text, const std::string& icon,
                std::function<void()> action);
  void openStorePage();
  void share();

  engine::Text* version_ = nullptr;
  std::vector<engine::Button*> entries_;
  engine::Text* mail_ = nullptr;
};

}  // namespace qinghe::screens
