#pragma once

#include <memory>

#include "app/shell/app.h"
#include "engine/host/host.h"

namespace qinghe::screens {

// Registers every screen and screen overlay of the app: the built ones, and placeholders
// for those still to come.
void registerScreens(app::App& app);

// The app's one entry point for the window, the headless runner and tests: makes the app on
// host with all its scenes and runs start().
std::unique_ptr<app::App> launchApp(engine::Host& host, app::AppOptions options = {});

}  // namespace qinghe::screens
