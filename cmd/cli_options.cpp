#include "cmd/cli_options.h"

#include <algorithm>

namespace qinghe::cmd {

namespace {

bool printable(const std::string& s) {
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

bool digits(const std::string& s, std::size_t maxLen) {
  return !s.empty() && s.size() <= maxLen &&
         std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

struct OptionSpec {
  const char* name;
  const char* value;  // null for flags
  const char* help;
};

const std::vector<OptionSpec>& specs() {
  static const std::vector<OptionSpec> all = {
      {"--headless", nullptr, "run without a window, on a virtual clock (needs --flow)"},
      {"--flow", "FILE", "the YAML flow to run headless"},
      {"--out", "DIR", "folder for the flow's screenshots and tree dumps (default out/flow)"},
      {"--scale", "N",
       "pixels per content unit, 1 to 8 (default 2; less if the desktop is smaller)"},
      {"--backend", "URL", "backend base instead of PRE_URL, as http://127.0.0.1:8818/v1/"},
      {"--geocoder", "URL", "geocoding host; the app appends maps/api/geocode/json"},
      {"--youtube", "URL", "YouTube Data API base, ending in youtube/v3/"},
      {"--thumbnails", "URL", "YouTube thumbnail base, ending in vi/"},
      {"--device-id", "ID", "device id (default: a stable id for this machine and user)"},
      {"--platform", "android|ios", "platform the app believes it runs on (default android)"},
      {"--simulator", nullptr, "report a simulator instead of a device"},
      {"--version-code", "N", "the installed Android version code (default 1)"},
      {"--app-version", "TEXT", "the app's version text"},
      {"--location", "LAT,LON", "report this position whenever the app starts listening"},
      {"--no-location", nullptr, "never report a position (the default)"},
      {"--temp-dir", "DIR", "the app's temporary folder (default: a per-user folder)"},
      {"--help", nullptr, "print this help and exit"},
  };
  return all;
}

const OptionSpec* findSpec(const std::string& name) {
  for (const auto& s : specs())
    if (name == s.name) return &s;
  return nullptr;
}

// Applies one option; returns an error text or "".
std::string apply(CliOptions& o, const std::string& name, const std::string& v, bool& sawLocation,
                  bool& sawNoLocation) {
  const auto bad = [&](const std::string& why) {
    return name + ": " + why + ", not \"" + v + "\"";
  };
  if (name == "--headless") {
    o.mode = RunMode::Headless;
  } else if (name == "--help") {
    o.help = true;
  } else if (name == "--simulator") {
    o.hardware = engine::Hardware::Simulator;
  } else if (name == "--no-location") {
    sawNoLocation = true;
    o.location = engine::LocationSetting{};
  } else if (name == "--flow") {
    if (v.empty()) return name + " needs a file";
    o.flow = v;
  } else if (name == "--out") {
    if (v.empty()) return name + " needs a folder";
    o.out = v;
  } else if (name == "--temp-dir") {
    if (v.empty()) return name + " needs a folder";
    o.tempDir = v;
  } else if (name == "--scale") {
    if (!digits(v, 1) || v == "0" || v == "9") return bad("expected a whole number from 1 to 8");
    o.scale = v[0] - '0';
  } else if (name == "--backend" || name == "--geocoder" || name == "--youtube" ||
             name == "--thumbnails") {
    auto url = baseUrl(v);
    if (!url) return bad("expected an http:// or https:// address");
    (name == "--backend"    ? o.backend
     : name == "--geocoder" ? o.geocoder
     : name == "--youtube"  ? o.youtube
                            : o.thumbnails) = *url;
  } else if (name == "--device-id") {
    const bool ok = !v.empty() && v.size() <= 128 && std::all_of(v.begin(), v.end(), [](char c) {
      return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
             c == '-' || c == '_' || c == '.' || c == ':';
    });
    if (!ok) return bad("expected 1 to 128 letters, digits or - _ . :");
    o.deviceId = v;
  } else if (name == "--platform") {
    if (v == "android")
      o.platform = engine::Platform::Android;
    else if (v == "ios")
      o.platform = engine::Platform::IOS;
    else
      return bad("expected android or ios");
  } else if (name == "--version-code") {
    if (!digits(v, 9)) return bad("expected a whole number");
    o.versionCode = v;
  } else if (name == "--app-version") {
    if (v.empty() || v.size() > 64 || !printable(v)) return bad("expected a short version text");
    o.appVersion = v;
  } else if (name == "--location") {
    const auto setting = engine::parseLocationSetting(v);
    if (!setting || setting->kind != engine::LocationSetting::Kind::Fixed)
      return bad("expected LAT,LON in degrees, as 25.03,121.56");
    sawLocation = true;
    o.location = *setting;
  }
  return "";
}

}  // namespace

CliParseResult parseCommandLine(const std::vector<std::string>& args) {
  CliParseResult result;
  CliOptions& o = result.options;
  bool sawLocation = false, sawNoLocation = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (!arg.starts_with("--")) {
      result.error = "unexpected argument \"" + arg + "\"";
      return result;
    }
    const auto eq = arg.find('=');
    const std::string name = arg.substr(0, eq);
    const OptionSpec* spec = findSpec(name);
    if (!spec) {
      result.error = "unknown option " + name;
      return result;
    }
    std::string value;
    if (spec->value) {
      if (eq != std::string::npos) {
        value = arg.substr(eq + 1);
      } else if (i + 1 < args.size()) {
        value = args[++i];
      } else {
        result.error = name + " needs a value (" + spec->value + ")";
        return result;
      }
    } else if (eq != std::string::npos) {
      result.error = name + " takes no value";
      return result;
    }
    result.error = apply(o, name, value, sawLocation, sawNoLocation);
    if (!result.error.empty()) return result;
  }
  if (o.help) return result;
  if (sawLocation && sawNoLocation) {
    result.error = "--location and --no-location cannot go together";
  } else if (o.mode == RunMode::Headless && o.flow.empty()) {
    result.error = "--headless needs --flow FILE";
  } else if (o.mode == RunMode::Window && !o.flow.empty()) {
    result.error = "--flow runs only with --headless";
  }
  return result;
}

std::string usageText() {
  std::string text =
      "usage: qinghe [--headless] [--flow FILE] [--out DIR] [--scale N]\n"
      "              [--backend URL] [--geocoder URL] [--youtube URL] [--thumbnails URL]\n"
      "              [--device-id ID] [--platform android|ios] [--simulator]\n"
      "              [--version-code N] [--app-version TEXT]\n"
      "              [--location LAT,LON | --no-location] [--temp-dir DIR]\n"
      "\n"
      "Runs 青禾坊 in a phone-shaped window, or headless through a scripted flow.\n"
      "\n";
  for (const auto& s : specs()) {
    std::string left = std::string("  ") + s.name + (s.value ? std::string(" ") + s.value : "");
    if (left.size() < 26) left.resize(26, ' ');
    text += left + " " + s.help + "\n";
  }
  text +=
      "\nHeadless runs exit 0 when every step passes, 1 at the first failing step (\"step N: …\"\n"
      "on stderr), 2 when the command line or the flow file is wrong.\n";
  return text;
}

engine::DeviceInfo deviceFromOptions(const CliOptions& o, const std::string& defaultVersion) {
  engine::DeviceInfo device = engine::desktopDeviceInfo(o.appVersion.value_or(defaultVersion));
  if (o.deviceId) device.deviceId = *o.deviceId;
  device.platform = o.platform;
  device.hardware = o.hardware;
  if (o.platform == engine::Platform::IOS) device.androidVersionCode.clear();
  if (o.versionCode) device.androidVersionCode = *o.versionCode;
  return device;
}

}  // namespace qinghe::cmd
