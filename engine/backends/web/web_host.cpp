/*
 * Fills the host's parts with the browser's versions: HTTP, location and URL opener as factories
 * that wait for the host's loop or log, the rest made at once.
 */
#include "engine/backends/web/web_host.h"

#include <memory>
#include <utility>

#include "engine/backends/web/web_device.h"
#include "engine/backends/web/web_http_client.h"
#include "engine/backends/web/web_image_source.h"
#include "engine/backends/web/web_location.h"
#include "engine/backends/web/web_text_engine.h"

namespace engine {

WebHostParts makeWebHostParts(std::string appVersion, std::string resourceRoot) {
  WebHostParts out;
  HostParts& parts = out.parts;
  parts.clock = std::make_unique<RealClock>();
  parts.makeHttp = [](EventLoop& loop) { return std::make_unique<WebHttpClient>(loop); };
  parts.makeLocation = [](EventLoop& loop) { return std::make_unique<WebLocationSource>(loop); };
  parts.makeUrlOpener = [](PlatformLog& log) { return std::make_unique<WebUrlOpener>(log); };
  parts.device = webDeviceInfo(std::move(appVersion));
  parts.resourceRoot = std::move(resourceRoot);
  parts.temp = std::make_unique<TempDirectory>("/tmp/qinghe", TempScope::PerRun);
  // Set only where the browser can share; otherwise share keeps its default value.
  if (webCanShare()) parts.share = webShare;
  auto text = std::make_unique<WebTextEngine>();
  auto images = std::make_unique<WebImageSource>();
  // Taken before the moves below empty the unique_ptrs. The objects stay where they are on the
  // heap, so these pointers hold while parts owns them.
  out.text = text.get();
  out.images = images.get();
  parts.text = std::move(text);
  parts.images = std::move(images);
  return out;
}

}  // namespace engine
