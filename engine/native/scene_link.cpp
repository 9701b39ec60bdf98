/*
 * Makes the native objects of a scene's screen follow it: shown with it, hidden while it is
 * covered or hidden, and removed when it is destroyed.
 */
#include "engine/native/scene_link.h"

#include "engine/native/native_ui.h"
#include "engine/scene/scene.h"

namespace engine {

void linkScene(NativeUi& ui, Scene& scene) {
  const DisplayObject* screen = &scene.view();
  // Keeps repeated calls from adding a second listener.
  if (!ui.linkScreen(screen)) return;
  // Holds ui by reference, so it is tied to ui's token.
  scene.addVisibilityListener(
      [&ui, screen](SceneVisibility v) {
        switch (v) {
          case SceneVisibility::Shown:
            ui.setScreenShown(screen, true);
            break;
          case SceneVisibility::Covered:
          case SceneVisibility::Hidden:
            ui.setScreenShown(screen, false);
            break;
          case SceneVisibility::Destroyed:
            ui.removeScreen(screen);
            break;
        }
      },
      ui.token());
}

}  // namespace engine
