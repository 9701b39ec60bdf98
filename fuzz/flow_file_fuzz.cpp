// The headless runner's flow files: any text is read into steps or one error, never a crash,
// and every step that is read holds the bounds the runner relies on.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "engine/runner/flow.h"
#include "fuzz/fuzz_check.h"

// Runs the bytes through parseFlow() and checks what comes back. A failed parse must carry no
// steps; each step of a good one must meet the bounds shared by all kinds, then those of its own
// kind, and its kind must have a name.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view yaml(reinterpret_cast<const char*>(data), size);
  const engine::FlowParseResult flow = engine::parseFlow(yaml);
  if (!flow.ok()) {
    FUZZ_CHECK(flow.steps.empty());
    return 0;
  }
  for (const engine::FlowStep& step : flow.steps) {
    FUZZ_CHECK(step.line >= 0);
    // Both ends are allowed, so a step of 0 ms or of exactly kMaxStepMs passes.
    FUZZ_CHECK(step.ms >= 0 && step.ms <= engine::kMaxStepMs);
    FUZZ_CHECK(std::isfinite(step.from.x) && std::isfinite(step.from.y));
    FUZZ_CHECK(std::isfinite(step.to.x) && std::isfinite(step.to.y));
    switch (step.kind) {
      case engine::StepKind::Pinch:
        FUZZ_CHECK(step.spreadFrom > 0 && step.spreadTo > 0);
        break;
      case engine::StepKind::SetLocation:
        FUZZ_CHECK(std::fabs(step.latitude) <= 90 && std::fabs(step.longitude) <= 180);
        break;
      case engine::StepKind::InputText:
      case engine::StepKind::Alert:
      case engine::StepKind::TakeScreenshot:
      case engine::StepKind::DumpTree:
        FUZZ_CHECK(!step.text.empty());
        break;
      case engine::StepKind::AssertVisible:
      case engine::StepKind::AssertNotVisible:
      case engine::StepKind::TapOn:
        // A point target is found by its coordinates and may have empty text; any other target
        // needs text to look for.
        FUZZ_CHECK(step.target == engine::Target::Point || !step.text.empty());
        break;
      // The remaining kinds have only the shared bounds to meet.
      default:
        break;
    }
    FUZZ_CHECK(!engine::stepName(step.kind).empty());
  }
  return 0;
}
