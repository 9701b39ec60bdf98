#pragma once

#include <memory>
#include <optional>
#include <string>

#include "engine/host/app_probe.h"

namespace engine {
class Host;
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

// The one place where qinghe starts the app it runs on a host.
std::unique_ptr<RunningApp> startApp(engine::Host& host, const AppSettings& settings);

}  // namespace qinghe::cmd
