#pragma once

namespace qinghe::app {

class App;

// Registers the factory of every scene name of the app: the splash, the shared overlays,
// the screens that are built, and a placeholder for each one that is not yet.
void registerAppScenes(App& app);

}  // namespace qinghe::app
