#pragma once

#include <optional>
#include <string>
#include <vector>

#include "engine/device/device_info.h"
#include "engine/device/location.h"

namespace qinghe::cmd {

enum class RunMode { Window, Headless };

// The qinghe command line, read and checked.
struct CliOptions {
  RunMode mode = RunMode::Window;
  bool help = false;
  bool version = false;
  std::string flow{};
  std::string out = "out/flow";
  int scale = 2;
  // Service bases that override the build's settings; each ends with '/'.
  std::optional<std::string> backend{};
  std::optional<std::string> geocoder{};
  std::optional<std::string> youtube{};
  std::optional<std::string> thumbnails{};
  std::optional<std::string> deviceId{};
  engine::Platform platform = engine::Platform::Android;
  engine::Hardware hardware = engine::Hardware::Device;
  std::optional<std::string> versionCode{};
  std::optional<std::string> appVersion{};
  // None unless --location gives a position.
  engine::LocationSetting location{};
  std::optional<std::string> tempDir{};
  // The resource folder from --resources or QINGHE_RESOURCES; absent means find it.
  std::optional<std::string> resources{};
};

struct CliParseResult {
  CliOptions options{};
  // Empty when the command line is good; otherwise what is wrong with it.
  std::string error{};
  bool ok() const { return error.empty(); }
};

// Reads the arguments after the program name (and QINGHE_RESOURCES when --resources is not
// given). Options take their value as the next argument or after '=' ("--scale 3",
// "--scale=3"); a repeated option keeps its last value. Never throws.
CliParseResult parseCommandLine(const std::vector<std::string>& args);

// The --help text: the synopsis, then one line per option, then the exit statuses.
std::string usageText();

// The device the options describe; defaults come from desktopDeviceInfo(defaultVersion).
engine::DeviceInfo deviceFromOptions(const CliOptions& options, const std::string& defaultVersion);

}  // namespace qinghe::cmd
