#pragma once

namespace engine {

class NativeUi;
class Scene;

// Makes the native objects placed with screen = &scene.view() follow the scene: from then
// on they are hidden while the scene is hidden or covered by an overlay, shown again when
// the scene is shown, and removed when it is destroyed. Their state when the call is made
// is kept until the scene's visibility next changes, so objects made in create() can take
// the keyboard focus at once. Linking a scene twice is harmless.
void linkScene(NativeUi& ui, Scene& scene);

}  // namespace engine
