/*
 * Builds a Host for a desktop window by filling HostParts with a real clock, Cairo text and
 * images, and factories for network, location and URLs.
 */
#include "engine/host/desktop_host.h"

#include <utility>

#include "engine/net/curl_http_client.h"

namespace engine {

WindowHost::WindowHost(DesktopHostSetup setup) {
  HostParts parts;
  parts.clock = std::make_unique<RealClock>();
  cairo_ = supplyCairoParts(parts);
  parts.makeHttp = [](EventLoop& loop) { return std::make_unique<CurlHttpClient>(loop); };
  // The setting is captured by value, so the factory doesn't depend on setup.
  parts.makeLocation = [setting = setup.location](EventLoop& loop) {
    return std::make_unique<FixedLocationSource>(loop, setting);
  };
  parts.makeUrlOpener = [](PlatformLog& log) { return std::make_unique<DesktopUrlOpener>(log); };
  parts.device = std::move(setup.device);
  parts.resourceRoot = std::move(setup.resourceRoot);
  parts.temp = setup.temp ? std::move(setup.temp)
                          : std::make_unique<TempDirectory>(TempDirectory::forUser("qinghe"));
  // Comes last because Host's constructor calls the factories.
  host_ = std::make_unique<Host>(std::move(parts));
}

}  // namespace engine
