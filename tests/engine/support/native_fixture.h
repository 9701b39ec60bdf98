#pragma once

#include <string>
#include <vector>

#include "engine/device/platform_log.h"
#include "engine/native/native_ui.h"
#include "stage_fixture.h"

namespace engine::testing {

// A headless app with a native user interface whose browser opener records its calls.
struct NativeFixture : StageFixture {
  PlatformLog log;
  std::vector<std::string> opened;
  NativeUi ui{stage, log, NativeUiOptions{[this](const std::string& url) {
                opened.push_back(url);
                return true;
              }}};

  // A touch that begins and ends at the same point.
  void tap(double x, double y) {
    touch(TouchPhase::Began, x, y);
    touch(TouchPhase::Ended, x, y);
  }
  void tapCentre(const NativeObject& obj) {
    const Bounds b = obj.bounds();
    tap((b.xMin + b.xMax) / 2, (b.yMin + b.yMax) / 2);
  }
};

}  // namespace engine::testing
