#pragma once

#include <optional>
#include <string>

#include "app/shell/app.h"
#include "app/shell/screen.h"
#include "engine/display/group.h"
#include "engine/display/image.h"
#include "engine/widgets/button.h"
#include "engine/widgets/scroll_view.h"
#include "screens/store/store_detail_header.h"
#include "screens/store/store_detail_rows.h"
#include "services/records.h"

namespace qinghe::screens {

// The text offered to the share facility: the app name, the store's name, "電話：" and the
// phone, "地址：" and the address, each field as the record has it.
std::string storeShareText(const std::string& appName, const services::StoreDetail& record);

// `store_detail`, one store in full (parameters `key` and `page`). The title bar holds the
// back button (to `page`), "店家資訊" and, from the right, share, favourite and rating. The
// record is asked for at creation under the loading overlay; when it arrives the header
// band (map, video thumbnail or simulator panel), the body and the floating navigation
// button are built and an interstitial is shown. A failed request leaves the title bar
// alone. Every control that acts on the record does nothing until it has loaded.
//
// The header's media are hidden while the page hides and while the rating or report
// overlay is up; native views also follow the scene (hidden under every overlay and
// another screen, removed with the page). Each show after the first brings an
// interstitial. Answers arriving after the page has gone are dropped.
class StoreDetailScene final : public app::Screen {
 public:
  static constexpr double kFloatButtonSize = 56;
  static constexpr double kFloatButtonMargin = 16;

  using Screen::Screen;
  void create(const engine::SceneParams& params) override;
  void show(engine::Phase phase, const engine::SceneParams& params) override;
  void hide(engine::Phase phase) override;
  void destroy() override;

  // The answers of the rating overlay and the report choices opened from this page.
  void starComplete(std::optional<double> score);
  void reportComplete();

  // For tests.
  const std::string& storeKey() const { return key_; }
  const std::optional<services::StoreDetail>& record() const { return record_; }
  bool firstShow() const { return firstShow_; }
  engine::Button* backButton() const { return back_; }
  engine::Button* shareButton() const { return share_; }
  engine::Button* favouriteButton() const { return favourite_; }
  engine::Button* ratingButton() const { return rating_; }
  // The filled favourite icon is shown.
  bool favouriteShown() const;
  StoreDetailHeader* header() const { return header_.get(); }
  const std::optional<StoreDetailBody>& body() const { return body_; }
  engine::ScrollView* scroll() const { return scroll_; }
  engine::Group* floatButton() const { return floatButton_; }

 private:
  void buildTitleBar();
  void load();
  void onRecord(services::Result<services::StoreDetail> record);
  void buildPage();
  void buildFloatButton();
  bool isCurrent() const;
  void restoreBackground();

  void share();
  void toggleFavourite();
  void onFavouriteAnswer(services::FavouriteChange change,
                         const services::Result<services::WriteReply>& reply);
  void showFavourite(bool favourite);
  void rate();
  void report();
  void call(const std::string& phone);
  void navigate();

  std::string key_;
  std::string page_;
  std::optional<services::StoreDetail> record_;
  bool firstShow_ = true;
  bool destroyedFlag_ = false;
  bool favouriteBusy_ = false;

  engine::Group* bodyLayer_ = nullptr;
  engine::Group* headerLayer_ = nullptr;
  engine::Button* back_ = nullptr;
  engine::Button* share_ = nullptr;
  engine::Button* favourite_ = nullptr;
  engine::Image* favouriteOutline_ = nullptr;
  engine::Image* favouriteFilled_ = nullptr;
  engine::Button* rating_ = nullptr;
  std::unique_ptr<StoreDetailHeader> header_;
  engine::ScrollView* scroll_ = nullptr;
  std::optional<StoreDetailBody> body_;
  engine::Group* floatButton_ = nullptr;
};

}  // namespace qinghe::screens
