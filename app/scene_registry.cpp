#include "app/scene_registry.h"

#include "app/app.h"
#include "app/overlays.h"
#include "app/splash_scene.h"
#include "screens/placeholder_scene.h"

namespace qinghe::app {

void registerAppScenes(App& app) {
  screens::registerPlaceholders(app);
  app.registerScene<SplashScene>("load");
  app.registerScene<LoadProgressScene>("loadProgress");
  app.registerScene<AlertTipScene>("alertTip");
  // Screens that are built register here, after the placeholders, one line each.
}

}  // namespace qinghe::app
