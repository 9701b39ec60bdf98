/*
 * Drives an app through a list of scripted steps by feeding touches, keys and clock moves to its
 * host, and reports the first step that fails. Each step goes through runStep, which picks a
 * helper, takes an empty string as success and turns exceptions into failure text. Helpers that
 * look something up collect the visible tree or ask the native UI afresh, since an earlier step
 * may have changed both. Moves of the virtual clock are cut into short pieces, each preceded by a
 * real-time wait for network answers, so that a result does not hang on how fast a reply came. The
 * stage is collected after touches and clock moves, so removed objects do not linger into the next
 * piece of work.
 */
#include "engine/runner/flow_runner.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/backends/cairo/renderer.h"
#include "engine/core/utf8.h"
#include "engine/device/location.h"
#include "engine/display/text.h"
#include "engine/host/app_probe.h"
#include "engine/host/back_key.h"
#include "engine/host/host.h"
#include "engine/native/native_ui.h"
#include "engine/net/switchable_http_client.h"
#include "engine/runner/tree_dump.h"
#include "engine/runner/visible_tree.h"

namespace engine {

namespace {

// Moves of the clock are cut into steps no longer than a frame.
constexpr TimeMs kStepMs = 16;

std::string quoted(const std::string& s) {
  return "\"" + s + "\"";
}

// Matches the whole path or its trailing components: "ui/icon.png" matches "img/ui/icon.png", but
// "con.png" does not, because the character before the match must be a slash. The size comparison
// comes first and keeps that index from running below zero.
bool imageMatches(const std::string& file, const std::string& wanted) {
  if (file == wanted) return true;
  return file.size() > wanted.size() && file.ends_with(wanted) &&
         file[file.size() - wanted.size() - 1] == '/';
}

Point centre(const Bounds& b) {
  return Point{(b.xMin + b.xMax) / 2, (b.yMin + b.yMax) / 2};
}

// Starts with the object itself, so the native layer counts as inside itself. A null object gives
// false.
bool inNativeLayer(Stage& stage, const DisplayObject* obj) {
  for (const DisplayObject* p = obj; p; p = p->parent())
    if (p == &stage.nativeLayer()) return true;
  return false;
}

// Default stream formatting keeps messages short: 10.0 prints as "10" and 12.5 as "12.5".
std::string formatNumber(double v) {
  std::ostringstream s;
  s << v;
  return s.str();
}

}  // namespace

FlowRunner::FlowRunner(Host& host, TextEngine& text, VirtualClock& clock, const AppProbe* probe,
                       FixedLocationSource* location, SwitchableHttpClient* network,
                       FlowRunnerOptions options)
    : host_(host),
      text_(text),
      clock_(clock),
      probe_(probe),
      location_(location),
      network_(network),
      options_(std::move(options)) {
  // The scale multiplies the screenshot's size, so zero or less would leave no pixels to draw.
  if (options_.scale < 1) options_.scale = 1;
}

// Null without a probe. Steps that type, press keys or answer alerts test for this before using
// the result.
NativeUi* FlowRunner::ui() const {
  return probe_ ? probe_->nativeUi() : nullptr;
}

bool FlowRunner::appExited() const {
  return host_.lifecycle().exitRequested();
}

void FlowRunner::frame() {
  host_.loop().pump();
  host_.loop().frame();
  host_.stage().collect();
}

// Waits while more requests are in flight than have been given up on. The abandoned ones are kept
// as a number, not by identity: with 2 abandoned and 3 in flight it waits until 2 are left or the
// time is up.
void FlowRunner::awaitNetwork() {
  HttpClient& http = host_.http();
  // Abandoned requests may have finished since the last call. Lowering the number keeps new
  // requests from passing for old ones: with 2 abandoned and 1 still in flight it drops to 1, so
  // one more request makes 2 and is waited for.
  abandoned_ = std::min(abandoned_, http.inFlight());
  if (http.inFlight() <= abandoned_) return;
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(options_.networkWaitMs);
  while (http.inFlight() > abandoned_) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                          deadline - std::chrono::steady_clock::now())
                          .count();
    // Time is up, so everything still in flight counts as abandoned. Otherwise each later piece of
    // a clock move would cost another full wait.
    if (left <= 0) {
      abandoned_ = http.inFlight();
      break;
    }
    // Asks for short waits, at most 50 ms or what is left, so the count and the deadline are
    // looked at again in between.
    http.wait(std::min<TimeMs>(left, 50));
  }
  abandoned_ = std::min(abandoned_, http.inFlight());
}

// A move of 40 ms runs as 16, 16 and 8. It ends early once the app asks to exit, leaving the rest
// of the time unspent.
void FlowRunner::advance(TimeMs ms) {
  while (ms > 0 && !appExited()) {
    awaitNetwork();
    const TimeMs step = std::min(ms, kStepMs);
    host_.loop().advance(clock_, step);
    host_.stage().collect();
    ms -= step;
  }
}

std::optional<FlowFailure> FlowRunner::run(const std::vector<FlowStep>& steps) {
  // Lets work already queued run before the first step looks at the stage.
  frame();
  for (std::size_t i = 0; i < steps.size(); ++i) {
    std::string failed = runStep(steps[i]);
    if (!failed.empty()) return FlowFailure{i + 1, std::move(failed)};
  }
  return std::nullopt;
}

std::string FlowRunner::runStep(const FlowStep& step) {
  // Screenshots and dumps still work after the app has exited, so its final state can be recorded.
  const bool output = step.kind == StepKind::TakeScreenshot || step.kind == StepKind::DumpTree;
  if (appExited() && !output) return "app has exited";
  std::string failed;
  try {
    switch (step.kind) {
      case StepKind::Wait:
        advance(step.ms);
        break;
      case StepKind::AssertVisible:
        if (!visible(step.target, step.text))
          failed = (step.target == Target::Image ? "image " : "") + quoted(step.text) +
                   " is not visible";
        break;
      case StepKind::AssertNotVisible:
        if (visible(step.target, step.text))
          failed =
              (step.target == Target::Image ? "image " : "") + quoted(step.text) + " is visible";
        break;
      case StepKind::TapOn:
        failed = tapOn(step);
        break;
      case StepKind::Swipe:
        failed = swipe(step);
        break;
      case StepKind::Pinch:
        failed = pinch(step);
        break;
      case StepKind::Back:
        back();
        break;
      case StepKind::InputText:
        failed = inputText(step.text);
        break;
      case StepKind::PressKey:
        failed = pressKey(step.key);
        break;
      case StepKind::Alert:
        failed = alert(step.text);
        break;
      case StepKind::SetLocation:
      case StepKind::LocationError:
        failed = location(step);
        break;
      case StepKind::Resume:
        host_.lifecycle().resume();
        break;
      case StepKind::Network:
        if (network_)
          network_->setState(step.network);
        else
          failed = "this run has no network that a flow can switch";
        break;
      case StepKind::TakeScreenshot:
        failed = screenshot(step.text);
        break;
      case StepKind::DumpTree:
        failed = writeDump(step.text);
        break;
    }
    // A failed step gets no closing frame, and neither does a screenshot or dump of an exited app,
    // which leaves that app's state as it was.
    if (failed.empty() && step.kind != StepKind::Wait && !(output && appExited())) frame();
    if (failed.empty() && step.kind == StepKind::Wait) frame();
  } catch (const std::exception& e) {
    // Catches what the closing frame throws as well, so an exception there is charged to this
    // step, as in "tapOn failed: …".
    failed = std::string(stepName(step.kind)) + " failed: " + e.what();
  }
  return failed;
}

// Text matches on any part of a visible text, with case counting; images match by trailing path.
bool FlowRunner::visible(Target target, const std::string& what) {
  const VisibleTree tree = collectVisible(host_.stage());
  if (target == Target::Image)
    return std::any_of(tree.images.begin(), tree.images.end(),
                       [&](const VisibleImage& i) { return imageMatches(i.file, what); });
  return std::any_of(tree.texts.begin(), tree.texts.end(),
                     [&](const VisibleText& t) { return t.text.find(what) != std::string::npos; });
}

// Press and release carry the same time and finger number, so no virtual time passes during a tap.
// Collecting in between clears objects that the press removed before the release is dispatched.
void FlowRunner::tapAt(Point p) {
  TouchDispatcher& touch = host_.touch();
  const TimeMs now = clock_.now();
  touch.dispatch(TouchInput{TouchPhase::Began, 1, p.x, p.y, now});
  host_.stage().collect();
  touch.dispatch(TouchInput{TouchPhase::Ended, 1, p.x, p.y, now});
  host_.stage().collect();
}

std::string FlowRunner::tapOn(const FlowStep& step) {
  Stage& stage = host_.stage();
  if (step.target == Target::Point) {
    // The borders count as inside: x equal to the content width is accepted.
    if (step.from.x < 0 || step.from.y < 0 || step.from.x > stage.contentWidth() ||
        step.from.y > stage.contentHeight())
      return "point [" + formatNumber(step.from.x) + ", " + formatNumber(step.from.y) +
             "] is outside the content area";
    tapAt(step.from);
    return "";
  }
  const VisibleTree tree = collectVisible(stage);
  if (step.target == Target::Image) {
    // Searched from the end, so the last of several matches is tapped.
    for (auto it = tree.images.rbegin(); it != tree.images.rend(); ++it) {
      if (imageMatches(it->file, step.text)) {
        tapAt(centre(it->seen));
        return "";
      }
    }
    return "no visible image " + quoted(step.text);
  }
  // Points into tree, which must stay alive and unchanged while this is used. The last match wins
  // here too.
  const VisibleText* text = nullptr;
  for (auto it = tree.texts.rbegin(); it != tree.texts.rend() && !text; ++it)
    if (it->text.find(step.text) != std::string::npos) text = &*it;
  // Native fields float above the scenes and overlays; a text of the native layer (an alert)
  // lies above the fields.
  if (text && inNativeLayer(stage, text->object)) {
    tapAt(centre(text->seen));
    return "";
  }
  if (NativeUi* native = ui()) {
    if (TextInput* field = native->findField(step.text)) {
      // Only the part inside the content area is aimed at: a field from x = -50 to 150 is tapped
      // at 75, not at 50. A field wholly outside is passed over in favour of a matching text.
      const Bounds seen =
          intersect(field->bounds(), Bounds{0, 0, stage.contentWidth(), stage.contentHeight()});
      if (!seen.empty()) {
        tapAt(centre(seen));
        return "";
      }
    }
  }
  if (text) {
    tapAt(centre(text->seen));
    return "";
  }
  return "no visible text or field contains " + quoted(step.text);
}

// Moves the finger in a straight line at even speed. Over 40 ms from x = 100 to 200, the moves
// come after 16, 32 and 40 ms at 140, 180 and 200.
std::string FlowRunner::swipe(const FlowStep& step) {
  TouchDispatcher& touch = host_.touch();
  const TimeMs start = clock_.now();
  touch.dispatch(TouchInput{TouchPhase::Began, 1, step.from.x, step.from.y, start});
  host_.stage().collect();
  TimeMs done = 0;
  while (done < step.ms && !appExited()) {
    const TimeMs move = std::min(kStepMs, step.ms - done);
    awaitNetwork();
    // The clock moves before the touch is sent, so each move carries the time at which the finger
    // got there.
    host_.loop().advance(clock_, move);
    done += move;
    const double f = static_cast<double>(done) / static_cast<double>(step.ms);
    touch.dispatch(TouchInput{TouchPhase::Moved, 1, step.from.x + (step.to.x - step.from.x) * f,
                              step.from.y + (step.to.y - step.from.y) * f, clock_.now()});
    host_.stage().collect();
  }
  // With no duration the loop never runs, which also avoids dividing by zero, so this single move
  // brings the finger to its end point.
  if (step.ms == 0)
    touch.dispatch(TouchInput{TouchPhase::Moved, 1, step.to.x, step.to.y, clock_.now()});
  // Sent even if the app exited midway, so the finger is not left down.
  touch.dispatch(TouchInput{TouchPhase::Ended, 1, step.to.x, step.to.y, clock_.now()});
  host_.stage().collect();
  return "";
}

std::string FlowRunner::pinch(const FlowStep& step) {
  if (host_.touch().multiTouch() != MultiTouch::On)
    return "pinch needs two fingers, but the app has not turned multi-touch on";
  const Stage& stage = host_.stage();
  // Each finger sits half the spread from the centre, so the wider end decides whether both fit: a
  // centre at x = 100 with a spread of 240 reaches -20 and is refused.
  const double widest = std::max(step.spreadFrom, step.spreadTo) / 2;
  const Point c = step.from;
  if (c.x - widest < 0 || c.x + widest > stage.contentWidth() || c.y < 0 ||
      c.y > stage.contentHeight())
    return "the pinch's fingers leave the content area";
  TouchDispatcher& touch = host_.touch();
  // Finger 1 is on the left and finger 2 on the right. The numbers must stay the same through all
  // phases for the touches to form two continuous tracks.
  const auto fingers = [&](TouchPhase phase, double spread) {
    touch.dispatch(TouchInput{phase, 1, c.x - spread / 2, c.y, clock_.now()});
    host_.stage().collect();
    touch.dispatch(TouchInput{phase, 2, c.x + spread / 2, c.y, clock_.now()});
    host_.stage().collect();
  };
  fingers(TouchPhase::Began, step.spreadFrom);
  TimeMs done = 0;
  while (done < step.ms && !appExited()) {
    const TimeMs move = std::min(kStepMs, step.ms - done);
    awaitNetwork();
    host_.loop().advance(clock_, move);
    done += move;
    const double f = static_cast<double>(done) / static_cast<double>(step.ms);
    fingers(TouchPhase::Moved, step.spreadFrom + (step.spreadTo - step.spreadFrom) * f);
  }
  if (step.ms == 0) fingers(TouchPhase::Moved, step.spreadTo);
  fingers(TouchPhase::Ended, step.spreadTo);
  return "";
}

void FlowRunner::back() {
  NativeUi* native = ui();
  deliverBackKey(host_, native, KeyPhase::Down);
  // Lets work queued by the key going down run before the key comes up.
  host_.loop().pump();
  deliverBackKey(host_, native, KeyPhase::Up);
}

std::string FlowRunner::inputText(const std::string& text) {
  NativeUi* native = ui();
  if (!native || !native->focus()) return "no text field has the keyboard focus";
  if (native->currentAlert()) return "an alert is up, so typing reaches no field";
  // Typed one character at a time with a pump after each, so the app can react in between. Focus
  // is checked after the last character too, and characters typed before a failure stay typed.
  for (const std::string& ch : utf8::split(text)) {
    native->typeText(ch);
    host_.loop().pump();
    if (!native->focus()) return "the text field lost the keyboard focus while typing";
  }
  return "";
}

std::string FlowRunner::pressKey(FlowKey key) {
  // Back needs no focused field and works with an alert up, so it is handled before those checks.
  if (key == FlowKey::Back) {
    back();
    return "";
  }
  NativeUi* native = ui();
  if (!native || !native->focus()) return "no text field has the keyboard focus";
  if (native->currentAlert()) return "an alert is up, so the key reaches no field";
  if (key == FlowKey::Return)
    native->pressReturn();
  else
    native->pressBackspace();
  return "";
}

std::string FlowRunner::alert(const std::string& button) {
  NativeUi* native = ui();
  // Holds the alert as it was before the press, so its labels are at hand for the message if no
  // button matches.
  const auto up = native ? native->currentAlert() : std::nullopt;
  if (!up) return "no alert is up";
  if (native->pressAlertButton(button)) return "";
  std::string labels;
  for (const auto& b : up->buttons)
    labels += (labels.empty() ? "" : ", ") + quoted(b);
  return "the alert has no button " + quoted(button) + " (its buttons: " + labels + ")";
}

std::string FlowRunner::location(const FlowStep& step) {
  if (!location_) return "this run has no location source that a flow can drive";
  if (step.kind == StepKind::SetLocation)
    location_->setPosition(step.latitude, step.longitude);
  else
    location_->setError();
  return "";
}

// Success is told by error staying empty, so callers test that before using the path. A folder
// that already exists is no error.
std::string FlowRunner::outPath(const std::string& name, const char* suffix, std::string& error) {
  std::error_code ec;
  std::filesystem::create_directories(options_.outDir, ec);
  if (ec) {
    error = "cannot make the folder " + options_.outDir + ": " + ec.message();
    return "";
  }
  return (std::filesystem::path(options_.outDir) / (name + suffix)).string();
}

std::string FlowRunner::screenshot(const std::string& name) {
  std::string error;
  const std::string path = outPath(name, ".png", error);
  if (!error.empty()) return error;
  Stage& stage = host_.stage();
  // The content size is cut to whole units before scaling: 320.5 units at scale 2 give 640 pixels,
  // not 641.
  Renderer renderer(stage, text_, static_cast<int>(stage.contentWidth()) * options_.scale,
                    static_cast<int>(stage.contentHeight()) * options_.scale);
  renderer.render();
  if (!renderer.writePng(path)) return "cannot write " + path;
  return "";
}

std::string FlowRunner::writeDump(const std::string& name) {
  std::string error;
  const std::string path = outPath(name, ".json", error);
  if (!error.empty()) return error;
  // Invalid UTF-8 in the app's strings is written as replacement characters; the default handler
  // would throw and lose the dump.
  const std::string text =
      dumpTree(host_, probe_).dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text << '\n';
  // Closing flushes the buffer, so a write that fails only then is still caught by the test below.
  out.close();
  if (!out) return "cannot write " + path;
  return "";
}

}  // namespace engine
