/*
 * Builds a Host on virtual time with scripted services, keeping plain pointers to them so that
 * tests can drive them while the Host owns them.
 */
#include "engine/host/test_host.h"

#include <utility>

namespace engine {

TestHost::TestHost(TestHostOptions options) {
  HostParts parts;
  auto clock = std::make_unique<VirtualClock>();
  clock_ = clock.get();
  parts.clock = std::move(clock);
  cairo_ = supplyCairoParts(parts);
  // Runs inside Host's constructor, so http_ is set once host_ exists.
  parts.makeHttp = [this](EventLoop& loop) {
    auto http = std::make_unique<ScriptedTransport>(loop);
    http_ = http.get();
    return http;
  };
  parts.makeLocation = [this](EventLoop& loop) {
    auto location = std::make_unique<ScriptedLocationSource>(loop);
    location_ = location.get();
    return location;
  };
  parts.makeUrlOpener = [](PlatformLog& log) { return std::make_unique<HeadlessUrlOpener>(log); };
  parts.device = std::move(options.device);
  parts.resourceRoot = std::move(options.resourceRoot);
  host_ = std::make_unique<Host>(std::move(parts));
}

}  // namespace engine
