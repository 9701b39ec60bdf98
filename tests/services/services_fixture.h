#pragma once

#include <memory>
#include <string>

#include "app/shell/service_inputs.h"
#include "app/state/myapp.h"
#include "engine/core/clock.h"
#include "engine/core/event_loop.h"
#include "engine/device/temp_dir.h"
#include "engine/net/scripted_transport.h"
#include "services/backend_api.h"

namespace qinghe::services::testing {

inline app::MyappSettings testSettings() {
  app::MyappSettings s;
  s.preUrl = "http://backend:8818/v1/";
  s.youtubeApiBase = "http://yt/youtube/v3/";
  s.thumbnailBase = "http://thumbs/vi/";
  s.apiKey = "k";
  return s;
}

inline app::Myapp filledMyapp(std::string deviceId = "dev1") {
  app::Myapp myapp;
  app::fillMyapp(myapp, testSettings(), std::move(deviceId));
  return myapp;
}

// A backend client on virtual time over a scripted transport, with a per-run temp folder.
struct ApiFixture {
  explicit ApiFixture(std::string deviceId = "dev1") : myapp(filledMyapp(std::move(deviceId))) {}

  // Moves virtual time on far enough for every scripted answer to arrive.
  void settle(engine::TimeMs ms = 100) { loop.advance(clock, ms); }

  engine::VirtualClock clock;
  engine::EventLoop loop{clock};
  engine::ScriptedTransport http{loop};
  engine::TempDirectory temp = engine::TempDirectory::forRun("qinghe-services-test");
  app::Myapp myapp;
  ServiceConfig config = app::serviceConfigOf(myapp);
  BackendApi api{http, loop, temp, config};
};

}  // namespace qinghe::services::testing
