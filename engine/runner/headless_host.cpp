/*
 * Assembles the parts a Host is built from and gives up ownership of the clock, network client and
 * location source, keeping raw pointers for the accessors. The network and location pointers stay
 * null until their factories run.
 */
#include "engine/runner/headless_host.h"

#include <utility>

#include "engine/net/curl_http_client.h"

namespace engine {

HeadlessHost::HeadlessHost(DesktopHostSetup setup) {
  HostParts parts;
  auto clock = std::make_unique<VirtualClock>();
  clock_ = clock.get();
  parts.clock = std::move(clock);
  cairo_ = supplyCairoParts(parts);
  // Capturing this ties the factory to this object's address, where it records the client.
  parts.makeHttp = [this](EventLoop& loop) {
    CurlHttpClientOptions options;
    options.pollOnFrames = PollOnFrames::No;
    auto network = std::make_unique<SwitchableHttpClient>(
        loop, std::make_unique<CurlHttpClient>(loop, options));
    network_ = network.get();
    return network;
  };
  // The location setting is copied because setup ends with the constructor.
  parts.makeLocation = [this, setting = setup.location](EventLoop& loop) {
    auto location = std::make_unique<FixedLocationSource>(loop, setting);
    location_ = location.get();
    return location;
  };
  parts.makeUrlOpener = [](PlatformLog& log) { return std::make_unique<HeadlessUrlOpener>(log); };
  parts.device = std::move(setup.device);
  parts.resourceRoot = std::move(setup.resourceRoot);
  parts.temp = setup.temp ? std::move(setup.temp)
                          : std::make_unique<TempDirectory>(TempDirectory::forUser("qinghe"));
  host_ = std::make_unique<Host>(std::move(parts));
}

}  // namespace engine
