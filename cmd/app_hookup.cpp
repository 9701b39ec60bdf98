#include "cmd/app_hookup.h"

#include "cmd/demo_app.h"

namespace qinghe::cmd {

std::unique_ptr<RunningApp> startApp(engine::Host& host, const AppSettings& settings) {
  return std::make_unique<DemoApp>(host, settings);
}

}  // namespace qinghe::cmd
