#include "screens/title_bar.h"

#include "app/shell/menu_list.h"

namespace qinghe::screens {

namespace {
constexpr double kHeightShare = 0.075;
constexpr double kTitleSize = 18;
}  // namespace

double titleBarHeight(const engine::Stage& stage) {
  return stage.contentHeight() * kHeightShare;
}

TitleBar buildTitleBar(app::App& app, engine::Group& view, const std::string& title,
                       TitleButton left) {
  const engine::Stage& stage = view.stage();
  TitleBar out;
  out.height = titleBarHeight(stage);
  out.bar = view.add<engine::Rect>(stage.contentWidth(), out.height, app.myapp().mainColor);
  out.bar->setAnchor(0, 0);
  out.bar->setName("title bar");
  if (left == TitleButton::Menu) app::menulist::create(app, view, out.height, out.height / 2);

  out.title = view.add<engine::Text>(
      title, engine::TextStyle{.size = kTitleSize, .color = engine::Color{1, 1, 1, 1}});
  out.title->setAnchor(0, 0.5);
  out.title->setPosition(app::menulist::kTapWidth, out.height / 2);
  out.title->setName("title");
  return out;
}

}  // namespace qinghe::screens
