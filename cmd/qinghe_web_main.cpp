// The app in the browser: one host and app for the page's whole life, driven by the page.

#include <iostream>
#include <memory>

#include "cmd/app_hookup.h"
#include "cmd/web_app.h"
#include "engine/backends/web/web_device.h"
#include "engine/backends/web/web_host.h"
#include "engine/backends/web/web_page.h"
#include "qinghe/settings.h"

namespace {

// Everything the page runs; it is never destroyed (the page ends with its tab).
struct WebApp {
  explicit WebApp(engine::WebHostParts parts)
      : text(parts.text), images(parts.images), host(std::move(parts.parts)) {}
  engine::WebTextEngine* text;
  engine::WebImageSource* images;
  engine::Host host;
  std::unique_ptr<qinghe::cmd::RunningApp> app;
  std::unique_ptr<engine::WebPage> page;
};

}  // namespace

int main() {
  try {
    auto* web = new WebApp(engine::makeWebHostParts(qinghe::settings::kVersion, "/res"));
    web->app = qinghe::cmd::startApp(web->host, qinghe::cmd::webAppSettings(engine::pageOrigin()));
    web->page =
        std::make_unique<engine::WebPage>(web->host, &web->app->probe(), *web->text, *web->images);
    web->page->start();
  } catch (const std::exception& e) {
    std::cerr << "qinghe: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
