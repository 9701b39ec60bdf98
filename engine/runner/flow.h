#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/core/clock.h"
#include "engine/display/geometry.h"
#include "engine/net/switchable_http_client.h"

namespace engine {

enum class StepKind {
  Wait,              // ms
  AssertVisible,     // text, or image when target is Image
  AssertNotVisible,  // text, or image when target is Image
  TapOn,             // text, image or point
  Swipe,             // from, to, ms
  Pinch,             // from (the centre), spreadFrom, spreadTo, ms
  Back,
  InputText,  // text
  PressKey,   // key
  Alert,      // text: the button
  SetLocation,
  LocationError,
  Resume,
  Network,         // network: on, off or hold
  TakeScreenshot,  // text: the file name without ".png"
  DumpTree,        // text: the file name without ".json"
};

// The flow's name of a step kind ("tapOn", "dumpTree", …).
std::string_view stepName(StepKind kind);

// What a tap or an assertion looks for.
enum class Target { Text, Image, Point };

enum class FlowKey { Return, Backspace, Back };

// One step of a flow, as read from the file.
struct FlowStep {
  StepKind kind = StepKind::Wait;
  // Line of the step in the file, counted from 1.
  int line = 0;
  Target target = Target::Text;
  std::string text{};
  Point from{};
  Point to{};
  // A pinch's distance between its two fingers at the start and at the end.
  double spreadFrom = 0;
  double spreadTo = 0;
  TimeMs ms = 0;
  FlowKey key = FlowKey::Return;
  double latitude = 0;
  double longitude = 0;
  NetworkState network = NetworkState::On;
};

struct FlowParseResult {
  std::vector<FlowStep> steps{};
  // Empty when the flow was read; otherwise what is wrong, as "line 3: …".
  std::string error{};
  bool ok() const { return error.empty(); }
};

// Swipes and pinches without a duration take this long.
inline constexpr TimeMs kDefaultSwipeMs = 300;
// A wait or a swipe may take at most this long.
inline constexpr TimeMs kMaxStepMs = 3'600'000;

// Reads a flow: a YAML list whose items are a bare step name ("back", "resume",
// "locationError") or a map of one step name to its argument. Never throws.
FlowParseResult parseFlow(std::string_view yaml);
// Reads the flow in file `path`; an unreadable file is an error too. Never throws.
FlowParseResult loadFlow(const std::string& path);

}  // namespace engine
