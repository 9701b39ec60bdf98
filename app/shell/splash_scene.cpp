/*
 * Lays out the splash from top to bottom and turns the stage white for as long as it shows. The
 * background belongs to the stage and not to this scene's view, so it outlives the scene unless
 * put back; both hide() and destroy() do that.
 */
#include "app/shell/splash_scene.h"

#include "engine/display/group.h"
#include "engine/display/image.h"
#include "engine/display/stage.h"
#include "engine/display/text.h"

namespace qinghe::app {

void SplashScene::create(const engine::SceneParams&) {
  stage().setBackground(engine::Color{1, 1, 1, 1});
  const double cx = stage().contentWidth() / 2;
  // Running top edge for the column: at a content height of 480 the icon starts at 150 and the
  // name at 260.
  double y = stage().contentHeight() / 2 - 90;

  auto* icon = view().add<engine::Image>("Icon-xxxhdpi.png", 100, 100);
  icon->setName("splashIcon");
  icon->setAnchor(0.5, 0);
  icon->setPosition(cx, y);
  icon->setAlpha(0);
  engine::TweenOptions fadeIn;
  fadeIn.duration = 150;
  fadeIn.label = "splash icon";
  tween(icon, {{engine::Prop::Alpha, 1}}, fadeIn);
  y += 100 + 10;

  engine::TextStyle nameStyle;
  nameStyle.size = 24;
  if (myapp().font.size() >= 2) nameStyle.font = myapp().font(2);
  auto* name = view().add<engine::Text>(myapp().appName, nameStyle);
  name->setAnchor(0.5, 0);
  name->setPosition(cx, y);
  y += name->height() + 6;

  // Copied after the font is chosen, so both texts share it.
  engine::TextStyle lineStyle = nameStyle;
  lineStyle.size = 14;
  lineStyle.color = engine::Color{0, 0, 0, 0.5};
  auto* line = view().add<engine::Text>("提供蔬食/素食有關資訊", lineStyle);
  line->setAnchor(0.5, 0);
  line->setPosition(cx, y);
  y += line->height() + 16;

  engine::SpinnerOptions small;
  small.width = 20;
  small.height = 20;
  spinner_ = view().add<engine::Spinner>(small);
  spinner_->setAnchor(0.5, 0.5);
  // Anchored at its centre, so half its height of 20 is added to y.
  spinner_->setPosition(cx, y + 10);
  spinner_->start();
}

void SplashScene::hide(engine::Phase phase) {
  if (phase == engine::Phase::Will) restoreBackground();
}

void SplashScene::destroy() {
  // Covers a removal without a hide; after a hide it merely sets the same colour again.
  restoreBackground();
}

void SplashScene::restoreBackground() {
  stage().setBackground(Myapp::backgroundGrey);
}

}  // namespace qinghe::app
