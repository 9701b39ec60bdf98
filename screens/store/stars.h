#pragma once

#include <array>
#include <string>

#include "app/shell/app.h"
#include "app/shell/openers.h"
#include "engine/display/group.h"
#include "engine/display/image.h"
#include "engine/display/rect.h"
#include "engine/display/text.h"
#include "engine/widgets/button.h"

namespace qinghe::screens {

// `stars`: the rating overlay, a modal dialog over the store page with five stars. It opens
// (app::openRating) for a store with the stars of its score filled (the nearest whole number
// in 0-5). "評分" stays dimmed and inactive
// until a star is tapped; then it sends the chosen number of stars, as a JSON number, and
// the reply closes the dialog. A refusal ({"error": true, "msg": …}, whatever the status)
// shows the server's `msg` for kRefusedTipMs and the store keeps its score; otherwise,
// unless the request failed in transfer, the tip "感謝您的評分" follows and starComplete
// gets the stars. The request belongs to the opener, so a reply that comes after the
// dialog has gone (closed by the back key) still reaches it. "取消" flashes, sends nothing, closes
// the dialog at once and calls starComplete without a score. On destruction, however it closed,
// starComplete is called once more without a score and `showOverlay`, set while the dialog exists,
// is cleared (closed by the back key, the key's reset clears it).
class StarsScene final : public app::AppScene {
 public:
  static constexpr int kStars = 5;
  static constexpr double kDimmedAlpha = 0.3;
  static constexpr engine::TimeMs kCancelFlashMs = 100;
  static constexpr engine::TimeMs kCloseFadeMs = 200;
  static constexpr engine::TimeMs kRefusedTipMs = 3000;

  using AppScene::AppScene;
  void create(const engine::SceneParams& params) override;
  void hide(engine::Phase phase) override;
  void destroy() override;

  // For tests: the stars chosen now, the store's key, the caption, star cell i (from 1) and whether
  // it shows a filled star, the two buttons and whether "評分" takes taps.
  int chosen() const { return chosen_; }
  const std::string& storeKey() const { return key_; }
  engine::Text* caption() const { return caption_; }
  engine::Button* starCell(int star) const;
  bool starFilled(int star) const;
  engine::Button* cancelButton() const { return cancel_; }
  engine::Button* rateButton() const { return rate_; }
  bool rateActive() const { return active_; }

 private:
  void buildDialog();
  void choose(int star);
  // Fills stars 1 to chosen_ and shows their caption.
  void showChosen();
  void send();
  void cancel();

  std::string key_;
  app::StarComplete starComplete_;
  engine::Token owner_;
  int chosen_ = 0;
  bool active_ = false;
  bool sent_ = false;
  bool closedByBackKey_ = false;

  engine::Text* caption_ = nullptr;
  std::array<engine::Button*, kStars> cells_{};
  std::array<engine::Image*, kStars> hollow_{};
  std::array<engine::Image*, kStars> filled_{};
  engine::Button* cancel_ = nullptr;
  engine::Button* rate_ = nullptr;
};

}  // namespace qinghe::screens
