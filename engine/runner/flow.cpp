/*
 * Turns the YAML text of a flow into a list of FlowStep values, or into one error message with no
 * steps. parseFlow walks the top-level list and gives each item to bareStep or mapStep, which set
 * the step's kind and read its argument with small typed readers. Those readers return no errors:
 * they throw FlowError with the line of the offending node, and parseFlow catches it and formats
 * the message. Reading stops at the first problem. loadFlow fetches the file's bytes and passes
 * them on.
 */
#include "engine/runner/flow.h"

#include <yaml-cpp/yaml.h>

#include <cmath>
#include <exception>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace engine {

namespace {

// A problem with one node of the flow, thrown inside the parser only.
struct FlowError : std::runtime_error {
  // A line of 0 means the position is unknown; withLine then leaves the prefix out.
  FlowError(int line, const std::string& what) : std::runtime_error(what), line(line) {}
  int line;
};

// yaml-cpp counts lines from 0 and gives a negative line for a node without a position, so a mark
// of 2 becomes 3 and a missing mark becomes 0.
int lineOf(const YAML::Node& node) {
  const YAML::Mark mark = node.Mark();
  return mark.line >= 0 ? mark.line + 1 : 0;
}

[[noreturn]] void fail(const YAML::Node& node, const std::string& what) {
  throw FlowError(lineOf(node), what);
}

// Returns the scalar as it is spelled in the file, so an unquoted 123 is the text "123". A step
// with nothing after its colon holds a null, not a scalar, and fails here.
std::string scalarText(const YAML::Node& node, const std::string& step) {
  if (!node.IsScalar()) fail(node, step + " needs a text");
  return node.Scalar();
}

// Empty strings have to be refused because the runner looks for texts by substring, and an empty
// one would be found in every visible text.
std::string nonEmptyText(const YAML::Node& node, const std::string& step) {
  std::string text = scalarText(node, step);
  if (text.empty()) fail(node, step + " needs a text that is not empty");
  return text;
}

double number(const YAML::Node& node, const std::string& what) {
  if (!node.IsScalar()) fail(node, what + " must be a number");
  const std::string& s = node.Scalar();
  std::size_t used = 0;
  double value = 0;
  try {
    // Throws when there is no number at all and when it is out of range for a double; both end in
    // the same message.
    value = std::stod(s, &used);
  } catch (const std::exception&) {
    fail(node, what + " must be a number, not \"" + s + "\"");
  }
  // stod stops at the first character it cannot use and also accepts "inf" and "nan". Comparing
  // the used length refuses "12ms" (2 of 4 characters used), and isfinite keeps out NaN, which
  // would slip through the range comparisons of the callers.
  if (used != s.size() || !std::isfinite(value))
    fail(node, what + " must be a number, not \"" + s + "\"");
  return value;
}

double positive(const YAML::Node& node, const std::string& what) {
  const double value = number(node, what);
  if (value <= 0) fail(node, what + " must be greater than 0");
  return value;
}

TimeMs milliseconds(const YAML::Node& node, const std::string& what) {
  const double value = number(node, what);
  // The range is checked before the cast, so the conversion is exact. 1e3 gives 1000, while 1.5,
  // -1 and 3600001 are refused.
  if (value < 0 || value > static_cast<double>(kMaxStepMs) || value != std::floor(value))
    fail(node,
         what + " must be a whole number of milliseconds from 0 to " + std::to_string(kMaxStepMs));
  return static_cast<TimeMs>(value);
}

Point point(const YAML::Node& node, const std::string& what) {
  if (!node.IsSequence() || node.size() != 2) fail(node, what + " must be a list [x, y]");
  return Point{number(node[0], what + " x"), number(node[1], what + " y")};
}

// The only member of a one-member map that may hold just the listed keys.
void onlyKeys(const YAML::Node& map, const std::string& step,
              std::initializer_list<const char*> keys) {
  // Fails on the first key outside the list, so a misspelt optional field is an error and not
  // silently replaced by its default. A key that is not a scalar is reported with an empty name.
  for (const auto& member : map) {
    const std::string key = member.first.IsScalar() ? member.first.Scalar() : "";
    bool known = false;
    for (const char* k : keys)
      known = known || key == k;
    if (!known) fail(member.first, step + " has an unknown field \"" + key + "\"");
  }
}

// A missing key gives an undefined node, which tests false. A key written without a value is
// defined, so it passes here and fails in the reader of its type.
YAML::Node required(const YAML::Node& map, const char* key, const std::string& step) {
  YAML::Node value = map[key];
  if (!value) fail(map, step + " needs \"" + key + "\"");
  return value;
}

// A plain file name: letters, digits, '-', '_' and '.', not starting with a dot.
std::string outputName(const YAML::Node& node, const std::string& step, std::string_view suffix) {
  std::string name = nonEmptyText(node, step);
  // The suffix is optional in the flow and removed once, because the runner appends it again:
  // "home.png" becomes "home". A bare ".png" is not longer than the suffix, stays whole and is
  // then refused for its leading dot.
  if (name.size() > suffix.size() && name.ends_with(suffix))
    name.resize(name.size() - suffix.size());
  // The limit of 200 applies after the suffix is gone. Slashes are not accepted below, so a name
  // cannot hold a folder part.
  bool plain = !name.empty() && name.front() != '.' && name.size() <= 200;
  for (char c : name) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '-' || c == '_' || c == '.';
    plain = plain && ok;
  }
  if (!plain)
    fail(node, step + " needs a plain file name (letters, digits, '-', '_', '.'), not \"" +
                   node.Scalar() + "\"");
  return name;
}

// text, {text: …} or {image: …}; with points for taps.
void readTarget(const YAML::Node& arg, const std::string& step, bool allowPoint, FlowStep& out) {
  // A bare scalar is short for {text: …}.
  if (arg.IsScalar()) {
    out.target = Target::Text;
    out.text = nonEmptyText(arg, step);
    return;
  }
  if (!arg.IsMap() || arg.size() != 1)
    fail(arg,
         step + " needs a text, {text: …}, {image: …}" + (allowPoint ? " or {point: [x, y]}" : ""));
  const auto member = *arg.begin();
  const std::string key = member.first.IsScalar() ? member.first.Scalar() : "";
  if (key == "text") {
    out.target = Target::Text;
    out.text = nonEmptyText(member.second, step + " text");
  } else if (key == "image") {
    out.target = Target::Image;
    // Image names share the `text` field with texts; `target` tells them apart.
    out.text = nonEmptyText(member.second, step + " image");
  } else if (key == "point" && allowPoint) {
    out.target = Target::Point;
    // A tap's point is kept in `from`, the field a swipe uses for its start.
    out.from = point(member.second, step + " point");
  } else {
    // Assertions end up here for "point" too, since they pass allowPoint as false.
    fail(member.first, step + " has an unknown field \"" + key + "\"");
  }
}

// Different labels of the return key all map to Return, so the runner has just three keys to tell
// apart.
FlowKey keyName(const YAML::Node& node) {
  const std::string name = scalarText(node, "pressKey");
  if (name == "done" || name == "return" || name == "enter" || name == "next" || name == "search")
    return FlowKey::Return;
  if (name == "backspace" || name == "delete") return FlowKey::Backspace;
  if (name == "back") return FlowKey::Back;
  fail(node, "pressKey does not know the key \"" + name +
                 "\" (done, next, return, enter, search, backspace, delete, back)");
}

// Accepts the steps that take no argument; a step that needs one, such as "wait", is reported as
// unknown when written bare. mapStep calls this too, with its key node.
FlowStep bareStep(const YAML::Node& item) {
  FlowStep step;
  step.line = lineOf(item);
  const std::string name = item.Scalar();
  if (name == "back") {
    step.kind = StepKind::Back;
  } else if (name == "locationError") {
    step.kind = StepKind::LocationError;
  } else if (name == "resume") {
    step.kind = StepKind::Resume;
  } else if (name.empty()) {
    fail(item, "empty step");
  } else {
    fail(item, "unknown step \"" + name + "\"");
  }
  return step;
}

FlowStep mapStep(const YAML::Node& item) {
  if (item.size() != 1) fail(item, "a step is a map with exactly one step name");
  // This copy of the pair must live as long as keyNode and arg, which refer into it.
  const auto member = *item.begin();
  const YAML::Node& keyNode = member.first;
  const YAML::Node& arg = member.second;
  if (!keyNode.IsScalar()) fail(keyNode, "a step name must be a text");
  const std::string name = keyNode.Scalar();
  FlowStep step;
  step.line = lineOf(keyNode);

  if (name == "wait") {
    step.kind = StepKind::Wait;
    step.ms = milliseconds(arg, "wait");
  } else if (name == "assertVisible" || name == "assertNotVisible") {
    step.kind = name == "assertVisible" ? StepKind::AssertVisible : StepKind::AssertNotVisible;
    readTarget(arg, name, false, step);
  } else if (name == "tapOn") {
    step.kind = StepKind::TapOn;
    readTarget(arg, name, true, step);
  } else if (name == "swipe") {
    step.kind = StepKind::Swipe;
    if (!arg.IsMap()) fail(arg, "swipe needs {from: [x, y], to: [x, y], duration: ms}");
    onlyKeys(arg, name, {"from", "to", "duration"});
    step.from = point(required(arg, "from", name), "swipe from");
    step.to = point(required(arg, "to", name), "swipe to");
    // Only a missing duration gets the default. An explicit 0 is kept, and the runner then sends a
    // single move.
    step.ms = arg["duration"] ? milliseconds(arg["duration"], "swipe duration") : kDefaultSwipeMs;
  } else if (name == "pinch") {
    step.kind = StepKind::Pinch;
    if (!arg.IsMap()) fail(arg, "pinch needs {center: [x, y], from: d0, to: d1, duration: ms}");
    onlyKeys(arg, name, {"center", "from", "to", "duration"});
    step.from = point(required(arg, "center", name), "pinch center");
    step.spreadFrom = positive(required(arg, "from", name), "pinch from");
    step.spreadTo = positive(required(arg, "to", name), "pinch to");
    step.ms = arg["duration"] ? milliseconds(arg["duration"], "pinch duration") : kDefaultSwipeMs;
  } else if (name == "inputText") {
    step.kind = StepKind::InputText;
    step.text = nonEmptyText(arg, name);
  } else if (name == "pressKey") {
    step.kind = StepKind::PressKey;
    step.key = keyName(arg);
  } else if (name == "alert") {
    step.kind = StepKind::Alert;
    step.text = nonEmptyText(arg, name);
  } else if (name == "setLocation") {
    step.kind = StepKind::SetLocation;
    if (!arg.IsMap()) fail(arg, "setLocation needs {latitude: …, longitude: …}");
    onlyKeys(arg, name, {"latitude", "longitude"});
    step.latitude = number(required(arg, "latitude", name), "latitude");
    step.longitude = number(required(arg, "longitude", name), "longitude");
    // number() has already refused NaN, for which both comparisons would be false. The limits
    // themselves are valid.
    if (step.latitude < -90 || step.latitude > 90) fail(arg, "latitude must be from -90 to 90");
    if (step.longitude < -180 || step.longitude > 180)
      fail(arg, "longitude must be from -180 to 180");
  } else if (name == "network") {
    step.kind = StepKind::Network;
    // Scalar() gives the text as written, so on and off arrive as words and not as YAML booleans.
    // A list or map becomes an empty string and ends in the failure below.
    const std::string state = arg.IsScalar() ? arg.Scalar() : "";
    if (state == "on")
      step.network = NetworkState::On;
    else if (state == "off")
      step.network = NetworkState::Off;
    else if (state == "hold")
      step.network = NetworkState::Hold;
    else
      fail(arg, "network needs on, off or hold");
  } else if (name == "takeScreenshot") {
    step.kind = StepKind::TakeScreenshot;
    step.text = outputName(arg, name, ".png");
  } else if (name == "dumpTree") {
    step.kind = StepKind::DumpTree;
    step.text = outputName(arg, name, ".json");
  } else if (name == "back" || name == "locationError" || name == "resume") {
    // "back:" with nothing after the colon holds a null and means the same as a bare "back".
    if (!arg.IsNull()) fail(arg, name + " takes no argument");
    return bareStep(keyNode);
  } else {
    fail(keyNode, "unknown step \"" + name + "\"");
  }
  return step;
}

std::string withLine(int line, const std::string& what) {
  return line > 0 ? "line " + std::to_string(line) + ": " + what : what;
}

}  // namespace

// These names must stay equal to those that bareStep and mapStep accept, since the runner puts
// them in failure messages.
std::string_view stepName(StepKind kind) {
  switch (kind) {
    case StepKind::Wait:
      return "wait";
    case StepKind::AssertVisible:
      return "assertVisible";
    case StepKind::AssertNotVisible:
      return "assertNotVisible";
    case StepKind::TapOn:
      return "tapOn";
    case StepKind::Swipe:
      return "swipe";
    case StepKind::Pinch:
      return "pinch";
    case StepKind::Back:
      return "back";
    case StepKind::InputText:
      return "inputText";
    case StepKind::PressKey:
      return "pressKey";
    case StepKind::Alert:
      return "alert";
    case StepKind::SetLocation:
      return "setLocation";
    case StepKind::LocationError:
      return "locationError";
    case StepKind::Resume:
      return "resume";
    case StepKind::Network:
      return "network";
    case StepKind::TakeScreenshot:
      return "takeScreenshot";
    case StepKind::DumpTree:
      return "dumpTree";
  }
  // Reached only for a value that is no enumerator, as each of those returns above.
  return "step";
}

FlowParseResult parseFlow(std::string_view yaml) {
  FlowParseResult result;
  try {
    const YAML::Node root = YAML::Load(std::string(yaml));
    // An empty document loads as null and is refused here, while an empty list [] gives no steps
    // and no error.
    if (!root.IsSequence()) {
      result.error = withLine(lineOf(root), "a flow is a list of steps");
      return result;
    }
    for (const auto& item : root) {
      if (item.IsScalar()) {
        result.steps.push_back(bareStep(item));
      } else if (item.IsMap()) {
        result.steps.push_back(mapStep(item));
      } else {
        fail(item, "a step is a step name or a map of one step name to its argument");
      }
    }
  } catch (const FlowError& e) {
    // Steps read before the bad one are dropped, so a failed result holds none. This handler and
    // the next must come before the one for std::exception, the base of both types.
    result.steps.clear();
    result.error = withLine(e.line, e.what());
  } catch (const YAML::Exception& e) {
    result.steps.clear();
    // `msg` is the bare description; what() would add a position of its own to the line put in
    // front here.
    result.error = withLine(e.mark.line >= 0 ? e.mark.line + 1 : 0, e.msg);
  } catch (const std::exception& e) {
    result.steps.clear();
    result.error = e.what();
  }
  return result;
}

FlowParseResult loadFlow(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    FlowParseResult result;
    result.error = "cannot read the flow file";
    return result;
  }
  std::ostringstream text;
  // An empty file sets the fail state on `text`, not on `in`, so it goes on to parseFlow as an
  // empty string and is refused there.
  text << in.rdbuf();
  if (in.bad()) {
    FlowParseResult result;
    result.error = "cannot read the flow file";
    return result;
  }
  return parseFlow(text.str());
}

}  // namespace engine
