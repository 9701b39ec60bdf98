#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/clock.h"
#include "engine/display/geometry.h"
#include "engine/runner/flow.h"

namespace engine {

class AppProbe;
class FixedLocationSource;
class Host;
class NativeUi;
class SwitchableHttpClient;
class TextEngine;

struct FlowRunnerOptions {
  // Folder for screenshots and tree dumps; made when the first file is written.
  std::string outDir = ".";
  // Screenshot pixels per content unit.
  int scale = 1;
  // Real time the runner waits for answers in flight before the clock moves on.
  TimeMs networkWaitMs = 5000;
};

struct FlowFailure {
  // The failing step, counted from 1.
  std::size_t step = 0;
  std::string message{};
};

// Runs a flow's steps against one app on a host with a virtual clock. Time moves only in
// wait, swipe and pinch steps, frame by frame; before every move the runner waits in real time (up
// to networkWaitMs) until no request is in flight, and a request still unanswered then is
// left running. Every step ends with one frame at the current time. Once the app has asked
// to end, every later step but takeScreenshot and dumpTree fails with "app has exited".
// Event thread only.
class FlowRunner {
 public:
  // Screenshots are drawn with text, the Pango engine host's stage measures with. probe,
  // location and network may be null: then the steps that need them fail. network is the switch
  // of the host's HTTP client that the network step turns.
  FlowRunner(Host& host, TextEngine& text, VirtualClock& clock, const AppProbe* probe,
             FixedLocationSource* location, SwitchableHttpClient* network,
             FlowRunnerOptions options = {});

  // Runs one frame, then the steps in order; stops at the first that fails.
  std::optional<FlowFailure> run(const std::vector<FlowStep>& steps);
  // Runs one step. Returns what failed, or "" when it passed.
  std::string runStep(const FlowStep& step);

  bool appExited() const;
  // Moves the clock on by ms, frame by frame, waiting for the network before every move.
  void advance(TimeMs ms);
  // Waits (in real time) for the answers in flight, as before a move of the clock.
  void awaitNetwork();
  // Pumps and runs one frame at the current time.
  void frame();

 private:
  NativeUi* ui() const;
  std::string tapOn(const FlowStep& step);
  std::string swipe(const FlowStep& step);
  // Two fingers on a horizontal line through the step's centre, spreadFrom apart at the
  // start and spreadTo at the end; each frame moves one finger, then the other.
  std::string pinch(const FlowStep& step);
  std::string inputText(const std::string& text);
  std::string pressKey(FlowKey key);
  std::string alert(const std::string& button);
  std::string location(const FlowStep& step);
  std::string screenshot(const std::string& name);
  std::string writeDump(const std::string& name);
  bool visible(Target target, const std::string& what);
  void tapAt(Point p);
  void back();
  std::string outPath(const std::string& name, const char* suffix, std::string& error);

  Host& host_;
  TextEngine& text_;
  VirtualClock& clock_;
  const AppProbe* probe_;
  FixedLocationSource* location_;
  SwitchableHttpClient* network_;
  FlowRunnerOptions options_;
  // Requests that outlived a full wait; they are not waited for again.
  std::size_t abandoned_ = 0;
};

}  // namespace engine
