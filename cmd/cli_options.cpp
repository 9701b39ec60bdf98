/*
 * Turns the argument list into CliOptions or one error message, and the options into the device
 * the app is shown. define() declares the options for both parsing and the help text, so the two
 * can't drift apart. Values are checked as CLI11 reads them, and callbacks then store them; rules
 * that involve two options are tested after the parse, with Seen telling which location options
 * were given. CLI11's exceptions are caught here and reworded, so a caller gets the error in the
 * result.
 */
#include "cmd/cli_options.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <system_error>
#include <utility>

namespace qinghe::cmd {

namespace {

// Used both to declare the fallback for --resources and to name the source in an error.
constexpr const char* kResourcesVariable = "QINGHE_RESOURCES";

bool printable(const std::string& s) {
  // The cast matters where char is signed: the bytes of 青 would be negative and count as control
  // characters. Text beyond ASCII therefore passes.
  return std::none_of(s.begin(), s.end(),
                      [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; });
}

// An http or https base with a host; a missing final '/' is added.
std::optional<std::string> baseUrl(std::string value) {
  const bool http = value.starts_with("http://") && value.size() > 7;
  const bool https = value.starts_with("https://") && value.size() > 8;
  if ((!http && !https) || !printable(value) || value.find(' ') != std::string::npos)
    return std::nullopt;
  if (value.back() != '/') value += '/';
  return value;
}

// The length limit also bounds the number: nine digits stay below the limit of a 32-bit int. An
// empty text, a sign or a space is refused.
bool digits(const std::string& s, std::size_t maxLen) {
  return !s.empty() && s.size() <= maxLen &&
         std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The parser also knows settings that are not a position, so parsing alone is not enough;
// --location accepts only the fixed kind.
bool fixedLocation(const std::string& v) {
  const auto setting = engine::parseLocationSetting(v);
  return setting && setting->kind == engine::LocationSetting::Kind::Fixed;
}

// Passes the values good() accepts; refuses the others with "why, not "VALUE"".
CLI::Validator valueCheck(std::string why, std::function<bool(const std::string&)> good) {
  return CLI::Validator(
      [why = std::move(why), good = std::move(good)](std::string& v) {
        // CLI11 takes an empty result as accepted and any other text as the error message.
        return good(v) ? std::string() : why + ", not \"" + v + "\"";
      },
      "");
}

// Accepts an http or https base and adds its final '/'.
CLI::Validator baseUrlTransform() {
  return CLI::Validator(
      [](std::string& v) {
        auto url = baseUrl(v);
        if (!url) return "expected an http:// or https:// address, not \"" + v + "\"";
        // The validator gets the value by reference, so this rewrite is what the option's callback
        // later receives.
        v = std::move(*url);
        return std::string();
      },
      "");
}

// The synopsis in place of CLI11's one-line usage.
class QingheFormatter final : public CLI::Formatter {
 public:
  std::string make_usage(const CLI::App*, std::string) const override {
    return "usage: qinghe [--headless] [--flow FILE] [--out DIR] [--scale N]\n"
           "              [--backend URL] [--geocoder URL] [--youtube URL] [--thumbnails URL]\n"
           "              [--device-id ID] [--platform android|ios] [--simulator]\n"
           "              [--version-code N] [--app-version TEXT]\n"
           "              [--location LAT,LON | --no-location] [--temp-dir DIR]\n"
           "              [--resources DIR]\n"
           "       qinghe --help | --version\n"
           "\n"
           "Runs 青禾坊 in a phone-shaped window, or headless through a scripted flow.\n";
  }
};

// What the cross-option checks need to know beyond the options themselves.
struct Seen {
  bool location = false;
  bool noLocation = false;
};

// Declares every option on app; the callbacks write into o and seen.
void define(CLI::App& app, CliOptions& o, Seen& seen) {
  auto formatter = std::make_shared<QingheFormatter>();
  formatter->column_width(27);
  app.formatter(formatter);
  // Unknown arguments are collected instead of thrown, so leftOver can word the error.
  app.allow_extras();
  // Must come before the options are added, since each takes these defaults when it is created.
  // With it, --scale 2 --scale 3 gives 3 instead of an error.
  app.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
  app.set_help_flag("-h,--help", "print this help and exit");
  app.footer(
      "Headless runs exit 0 when every step passes, 1 at the first failing step (\"step N: …\"\n"
      "on stderr), 2 when the command line or the flow file is wrong.");

  const auto flag = [&](const char* name, std::function<void()> set, const char* help) {
    // Without the override turned off, CLI11 would accept --headless=false; now a value given to a
    // flag is an error that mismatch() words.
    app.add_flag_callback(name, std::move(set), help)->disable_flag_override();
  };
  // Returns the option so that callers can chain a check. CLI11 runs the check before the
  // callback, so the callbacks can rely on a valid value.
  const auto text = [&](const char* name, const char* value,
                        std::function<void(const std::string&)> set, const char* help) {
    return app.add_option_function<std::string>(name, std::move(set), help)->option_text(value);
  };
  const auto nonEmpty = [](const char* what) {
    return valueCheck(std::string("expected ") + what,
                      [](const std::string& v) { return !v.empty(); });
  };
  // Uses transform and not check, because the value is also changed. The reference points at a
  // field of the caller's CliOptions, which stays empty if the option is not given.
  const auto base = [&](const char* name, std::optional<std::string>& into, const char* help) {
    text(
        name, "URL", [&into](std::string v) { into = std::move(v); }, help)
        ->transform(baseUrlTransform());
  };

  flag(
      "--headless", [&o] { o.mode = RunMode::Headless; },
      "run without a window, on a virtual clock (needs --flow)");
  text(
      "--flow", "FILE", [&o](std::string v) { o.flow = std::move(v); },
      "the YAML flow to run headless")
      ->check(nonEmpty("a file name"));
  text(
      "--out", "DIR", [&o](std::string v) { o.out = std::move(v); },
      "folder for the flow's screenshots and tree dumps (default out/flow)")
      ->check(nonEmpty("a folder name"));
  // Reading just the first character is enough because the check lets through exactly one digit.
  text(
      "--scale", "N", [&o](std::string v) { o.scale = v[0] - '0'; },
      "pixels per content unit, 1 to 8 (default 2; less if the desktop is smaller)")
      ->check(valueCheck("expected a whole number from 1 to 8", [](const std::string& v) {
        // One digit without 0 and 9 leaves 1 to 8.
        return digits(v, 1) && v != "0" && v != "9";
      }));
  base("--backend", o.backend, "backend base instead of PRE_URL, as http://127.0.0.1:8818/v1/");
  base("--geocoder", o.geocoder, "geocoding host; the app appends maps/api/geocode/json");
  base("--youtube", o.youtube, "YouTube Data API base, ending in youtube/v3/");
  base("--thumbnails", o.thumbnails, "YouTube thumbnail base, ending in vi/");
  text(
      "--device-id", "ID", [&o](std::string v) { o.deviceId = std::move(v); },
      "device id (default: a stable id for this machine and user)")
      ->check(valueCheck("expected 1 to 128 letters, digits or - _ . :", [](const std::string& v) {
        return !v.empty() && v.size() <= 128 && std::all_of(v.begin(), v.end(), [](char c) {
          return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                 c == '-' || c == '_' || c == '.' || c == ':';
        });
      }));
  text(
      "--platform", "android|ios",
      [&o](std::string v) {
        // Anything but "ios" would become Android here, but the check has already refused other
        // words.
        o.platform = v == "ios" ? engine::Platform::IOS : engine::Platform::Android;
      },
      "platform the app believes it runs on (default android)")
      ->check(valueCheck("expected android or ios",
                         [](const std::string& v) { return v == "android" || v == "ios"; }));
  flag(
      "--simulator", [&o] { o.hardware = engine::Hardware::Simulator; },
      "report a simulator instead of a device");
  text(
      "--version-code", "N", [&o](std::string v) { o.versionCode = std::move(v); },
      "the installed Android version code (default 1)")
      ->check(
          valueCheck("expected a whole number", [](const std::string& v) { return digits(v, 9); }));
  text(
      "--app-version", "TEXT", [&o](std::string v) { o.appVersion = std::move(v); },
      "the app's version text")
      ->check(valueCheck("expected a short version text", [](const std::string& v) {
        return !v.empty() && v.size() <= 64 && printable(v);
      }));
  text(
      "--location", "LAT,LON",
      [&o, &seen](const std::string& v) {
        seen.location = true;
        // Parsed a second time without a test for failure, which holds only because fixedLocation
        // accepted the same text first.
        o.location = *engine::parseLocationSetting(v);
      },
      "report this position whenever the app starts listening")
      ->check(valueCheck("expected LAT,LON in degrees, as 25.03,121.56", fixedLocation));
  flag(
      "--no-location",
      [&o, &seen] {
        seen.noLocation = true;
        // Replaces a position given earlier on the line with the default setting; giving both is
        // still refused after the parse.
        o.location = engine::LocationSetting{};
      },
      "never report a position (the default)");
  text(
      "--temp-dir", "DIR", [&o](std::string v) { o.tempDir = std::move(v); },
      "the app's temporary folder (default: a per-user folder)")
      ->check(nonEmpty("a folder name"));
  // The variable is read only when the option is absent, and its value goes through the same
  // folder check.
  text(
      "--resources", "DIR", [&o](std::string v) { o.resources = std::move(v); },
      "folder holding images/ (or set QINGHE_RESOURCES; default: ../share/qinghe\n"
      "next to the program when installed, else the source tree)")
      ->envname(kResourcesVariable)
      ->check(valueCheck("expected an existing folder", [](const std::string& v) {
        // With an error code, a path that can't be looked up counts as no folder instead of
        // throwing.
        std::error_code error;
        return std::filesystem::is_directory(v, error);
      }));
  flag(
      "--version", [&o] { o.version = true; }, "print the version and the resource folder");
}

// The first argument CLI11 left over, as an error; nullopt when none was.
std::optional<std::string> leftOver(const CLI::App& app) {
  const std::vector<std::string> rest = app.remaining();
  if (rest.empty()) return std::nullopt;
  const std::string& arg = rest.front();
  // Only the name is shown, so --foo=3 gives "unknown option --foo". A lone "-" is treated as a
  // plain argument.
  if (arg.size() > 1 && arg[0] == '-') return "unknown option " + arg.substr(0, arg.find('='));
  return "unexpected argument \"" + arg + "\"";
}

// An option given without its value, or a flag given one.
std::string mismatch(const CLI::App& app, const CLI::ArgumentMismatch& e) {
  const std::string text = e.what();
  // CLI11 names the option with its dashes, or without them for a flag given a value.
  std::string name = text.substr(0, text.find_first_of(": "));
  // The dashes are put back so that the lookup and the message use the name as the user typed it.
  if (!name.starts_with("-")) name = "--" + name;
  const CLI::Option* option = app.get_option_no_throw(name);
  // If no option has the name taken from the message, CLI11's own text is returned unchanged.
  if (!option) return text;
  // An option that can hold no items is a flag, so its error is a value too many. For the others a
  // value is missing, as in "--scale needs a value (N)".
  if (option->get_items_expected_max() == 0) return name + " takes no value";
  return name + " needs a value (" + option->get_option_text() + ")";
}

// A refused value; one that came from the environment names the variable.
std::string refused(const std::vector<std::string>& args, const CLI::ParseError& e) {
  std::string text = e.what();
  const std::string prefix = "--resources: ";
  // Looks at the raw arguments, because CLI11 names the option whether the value was typed or came
  // from the environment. The prefix test covers both --resources DIR and --resources=DIR.
  const bool given = std::any_of(args.begin(), args.end(),
                                 [](const std::string& a) { return a.starts_with("--resources"); });
  if (!given && text.starts_with(prefix))
    text = std::string(kResourcesVariable) + ": " + text.substr(prefix.size());
  return text;
}

}  // namespace

// Does not throw for a bad command line: result.error is set and the options may then be half
// filled, so the error has to be looked at first.
CliParseResult parseCommandLine(const std::vector<std::string>& args) {
  CliParseResult result;
  CliOptions& o = result.options;
  Seen seen;
  try {
    CLI::App app("", "qinghe");
    define(app, o, seen);
    try {
      // CLI11 takes a vector in reverse order and works from its back, hence the reversed copy.
      app.parse(std::vector<std::string>(args.rbegin(), args.rend()));
    } catch (const CLI::CallForHelp&) {
      o.help = true;
    } catch (const CLI::ArgumentMismatch& e) {
      // An argument nobody knows is reported before the mismatch, as it is often the cause of it.
      // The handlers for help and mismatches stand before the one for ParseError, their base
      // class, which would otherwise catch them.
      result.error = leftOver(app).value_or(mismatch(app, e));
      return result;
    } catch (const CLI::ParseError& e) {
      result.error = leftOver(app).value_or(refused(args, e));
      return result;
    }
    // Reached after a good parse and also after --help, so a leftover argument is an error in both
    // cases.
    if (auto extra = leftOver(app)) {
      result.error = *extra;
      return result;
    }
  } catch (const std::exception& e) {
    // Catches what is not a parse error, such as a mistake in the declarations, and passes its
    // text on like the others.
    result.error = e.what();
    return result;
  }
  // Help and version skip the rules below, so --version --flow x is no error.
  if (o.help || o.version) return result;
  if (seen.location && seen.noLocation) {
    result.error = "--location and --no-location cannot go together";
  } else if (o.mode == RunMode::Headless && o.flow.empty()) {
    result.error = "--headless needs --flow FILE";
  } else if (o.mode == RunMode::Window && !o.flow.empty()) {
    result.error = "--flow runs only with --headless";
  }
  return result;
}

std::string usageText() {
  // These exist only because define() needs something to refer to; nothing is parsed here, so the
  // callbacks don't run.
  CliOptions o;
  Seen seen;
  CLI::App app("", "qinghe");
  define(app, o, seen);
  return app.help();
}

engine::DeviceInfo deviceFromOptions(const CliOptions& o, const std::string& defaultVersion) {
  // The version text is the one from --app-version, or the caller's default if none was given;
  // other fields start from the desktop's values.
  engine::DeviceInfo device = engine::desktopDeviceInfo(o.appVersion.value_or(defaultVersion));
  if (o.deviceId) device.deviceId = *o.deviceId;
  device.platform = o.platform;
  device.hardware = o.hardware;
  // An iOS device has no Android version code by default. The clearing comes before the next line,
  // so a code given with --version-code is kept even on iOS.
  if (o.platform == engine::Platform::IOS) device.androidVersionCode.clear();
  if (o.versionCode) device.androidVersionCode = *o.versionCode;
  return device;
}

}  // namespace qinghe::cmd
