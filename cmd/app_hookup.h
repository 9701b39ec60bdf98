#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "engine/host/app_probe.h"

namespace engine {
class Host;
}

namespace qinghe::app {
struct AppOptions;
}

namespace qinghe::cmd {

// Service bases from the command line; absent ones keep the build's settings.
struct AppSettings {
  std::optional<std::string> backend{};
  std::optional<std::string> geocoder{};
  std::optional<std::string> youtube{};
  std::optional<std::string> thumbnails{};
};

// An app started on a host, as the window and the flow runner see it. It must be destroyed
// before its host.
class RunningApp {
 public:
  virtual ~RunningApp() = default;
  virtual const engine::AppProbe& probe() const = 0;
};

// Starts an app on a host (the real one, or a stand-in in tests).
using AppStarter = std::function<std::unique_ptr<RunningApp>(engine::Host&, const AppSettings&)>;

// The one place where qinghe starts the app it runs on a host: qinghe::screens::launchApp.
std::unique_ptr<RunningApp> startApp(engine::Host& host, const AppSettings& settings);

// The app's options for the command line's settings: given bases replace the build's.
app::AppOptions appOptions(const AppSettings& settings);

}  // namespace qinghe::cmd
