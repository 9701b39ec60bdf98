#include "app/scene_registry.h"

#include "app/app.h"
#include "app/menu_scene.h"
#include "app/overlays.h"
#include "app/splash_scene.h"
#include "screens/placeholder_scene.h"
#include "screens/stores/index_scene.h"
#include "screens/stores/select_type.h"
#include "screens/stores/sort_float_btn.h"

namespace qinghe::app {

void registerAppScenes(App& app) {
  screens::registerPlaceholders(app);
  app.registerScene<SplashScene>("load");
  app.registerScene<LoadProgressScene>("loadProgress");
  app.registerScene<AlertTipScene>("alertTip");
  app.registerScene<MenuScene>("menu");
  app.registerScene<screens::SortFloatBtnScene>("sortFloatBtn");
  app.registerScene<screens::SelectTypeScene>("selectType");
  // Screens that are built register here, after the placeholders, one line each.
  app.registerScene<screens::IndexScene>("index");
}

}  // namespace qinghe::app
