/*
 * Turns command line settings into app options, launches the app on the given host, and wraps it
 * so that callers see only its probe.
 */
#include "cmd/app_hookup.h"

#include <utility>

#include "app/shell/app.h"
#include "screens/screen_registry.h"

namespace qinghe::cmd {

namespace {

class LaunchedApp final : public RunningApp {
 public:
  // Takes ownership, so the app ends with this object and references from probe() end with it.
  explicit LaunchedApp(std::unique_ptr<app::App> app) : app_(std::move(app)) {}
  const engine::AppProbe& probe() const override { return *app_; }

 private:
  std::unique_ptr<app::App> app_;
};

}  // namespace

app::AppOptions appOptions(const AppSettings& s) {
  app::AppOptions options;
  // An absent setting leaves the default in place.
  if (s.backend) options.myapp.preUrl = *s.backend;
  if (s.geocoder) options.geocoder.host = *s.geocoder;
  if (s.youtube) options.myapp.youtubeApiBase = *s.youtube;
  if (s.thumbnails) options.myapp.thumbnailBase = *s.thumbnails;
  return options;
}

std::unique_ptr<RunningApp> startApp(engine::Host& host, const AppSettings& settings) {
  return std::make_unique<LaunchedApp>(screens::launchApp(host, appOptions(settings)));
}

}  // namespace qinghe::cmd
