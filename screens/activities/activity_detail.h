#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "app/shell/app.h"
#include "engine/display/group.h"
#include "engine/display/rect.h"
#include "engine/display/text.h"
#include "engine/widgets/button.h"
#include "services/records.h"

namespace qinghe::screens {

// The two date lines of the panel.
struct ActivityDates {
  // Start year + "/" ("2015/"); empty when startdate is not year-month-day.
  std::string yearLine;
  // Start month/day + " - " + end month/day ("08/01 - 08/31"); the end year is not shown. A
  // date that is not year-month-day stands there as it comes.
  std::string dateLine;
};

// Splits startdate and enddate at "-"; the parts are kept as they come (a leading zero stays).
ActivityDates activityDates(std::string_view startdate, std::string_view enddate);

// `activityDetail`: one activity's panel, a modal overlay over the activity list. A layer of
// black at 40 % covers the screen and takes every tap, so only the close button (and the back
// key) closes the panel. The light panel, as wide as the screen less 80 and as high as the
// screen / 1.7, enters from above the top edge and comes to rest at the centre in kEnterMs,
// overshooting a little; then its contents are drawn: the close button, the name, the year
// and date lines, `datatime`, `address`, the link line ("活動官網：" and `url`, which opens
// `webview`), and along the foot the call button (alert "提示" / "撥打" + phone + "?", whose
// "是" opens "tel:" + phone) and the map button (the address cut to width 7; opens it in a
// map app). An empty phone reads "未填寫" and calls nothing. Parameter `data`: the activity
// record. Sets `showOverlay` while it exists; closed by the back key, it leaves clearing the
// flag to the key.
class ActivityDetailScene final : public app::AppScene {
 public:
  static constexpr engine::TimeMs kEnterMs = 500;
  static constexpr engine::TimeMs kFadeMs = 200;
  static constexpr double kSideMargin = 80;
  static constexpr double kHeightDivisor = 1.7;
  // Width limit of the address on the map button.
  static constexpr int kMapAddressLimit = 7;

  using AppScene::AppScene;
  void create(const engine::SceneParams& params) override;
  void hide(engine::Phase phase) override;
  void destroy() override;

  // How the activity list shows it: modal, a 200 ms fade, with `data` = the record.
  static engine::OverlayOptions overlayOptions(const services::Activity& activity);

  const services::Activity& activity() const { return activity_; }
  // For tests. The buttons and the link exist once the panel has come to rest.
  engine::Rect* dimLayer() const { return dim_; }
  engine::Group* panel() const { return panel_; }
  engine::Button* closeButton() const { return close_; }
  engine::Button* callButton() const { return call_; }
  engine::Button* mapButton() const { return map_; }
  engine::Text* link() const { return link_; }
  engine::Text* mapText() const { return mapText_; }

 private:
  void drawContents();
  // Returns the bottom of the link line.
  double drawTexts(engine::Group& body, double top);
  void addFootFace(double left, double width, double height, double top);
  engine::Button* addFootButton(double left, double width, const std::string& icon,
                                const std::string& label, const std::string& name,
                                std::function<void()> onPress);
  void close();
  void confirmCall();
  void openMapApp();

  services::Activity activity_;
  double panelWidth_ = 0;
  double panelHeight_ = 0;
  engine::Rect* dim_ = nullptr;
  engine::Group* panel_ = nullptr;
  engine::Button* close_ = nullptr;
  engine::Button* call_ = nullptr;
  engine::Button* map_ = nullptr;
  engine::Text* link_ = nullptr;
  engine::Text* mapText_ = nullptr;
  bool closedByBackKey_ = false;
};

// Shows the panel of activity over the current screen.
void showActivityDetail(app::App& app, const services::Activity& activity);

}  // namespace qinghe::screens
