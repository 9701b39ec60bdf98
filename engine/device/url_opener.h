#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/device/platform_log.h"

namespace engine {

enum class UrlKind {
  Web,        // http:, https:
  Mail,       // mailto:
  Phone,      // tel:
  Geo,        // geo:
  AppScheme,  // any other scheme: an app's own (comgooglemaps:, market:, …)
  Invalid,    // no scheme, nothing after it, or control characters
};

UrlKind classifyUrl(std::string_view url);

// Whether this desktop has something that opens URLs of this kind: web, mail and phone links.
bool desktopCanOpen(UrlKind kind);

// Opens a URL with whatever the platform has for it. Returns whether anything could open it.
// Every call is logged as "openURL <url>". Event thread only.
class UrlOpener {
 public:
  virtual ~UrlOpener() = default;
  virtual bool openURL(std::string_view url) = 0;
};

// Headless: only logs, and answers as the desktop would.
class HeadlessUrlOpener final : public UrlOpener {
 public:
  explicit HeadlessUrlOpener(PlatformLog& log) : log_(log) {}
  bool openURL(std::string_view url) override;

 private:
  PlatformLog& log_;
};

// Starts a program from an argument vector, without a shell. Returns whether it started.
using ProgramLauncher = std::function<bool(const std::vector<std::string>& argv)>;

// Starts argv[0] (looked up in PATH) with stdin from /dev/null and reaps it when it ends.
bool launchProgram(const std::vector<std::string>& argv);

// The window: logs, then hands web, mail and phone links to "xdg-open <url>"; other kinds give
// false. The answer is whether xdg-open could be started.
class DesktopUrlOpener final : public UrlOpener {
 public:
  explicit DesktopUrlOpener(PlatformLog& log, ProgramLauncher launcher = launchProgram)
      : log_(log), launcher_(std::move(launcher)) {}
  bool openURL(std::string_view url) override;

 private:
  PlatformLog& log_;
  ProgramLauncher launcher_;
};

}  // namespace engine
