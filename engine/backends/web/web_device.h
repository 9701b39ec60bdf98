#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/device/device_info.h"
#include "engine/device/platform_log.h"
#include "engine/device/url_opener.h"

namespace engine {

// The device as the browser tells it: iOS on an iPhone or iPad (an iPad that calls itself a
// Mac has more than one touch point), Android otherwise; the id is this browser's own, made
// once from crypto.getRandomValues (16 hexadecimal digits, as random as the desktop's) and kept
// in localStorage.
DeviceInfo webDeviceInfo(std::string appVersion);

// The page's origin, as "https://host:port".
std::string pageOrigin();

// Opens web, mail, phone and geo links with the browser (a web page in a new tab, the others
// through location, which a phone hands to its dialler, mail or maps app); other kinds (an
// app's own scheme) give false. Every call is logged as "openURL <url>".
class WebUrlOpener final : public UrlOpener {
 public:
  explicit WebUrlOpener(PlatformLog& log) : log_(log) {}
  bool openURL(std::string_view url) override;

 private:
  PlatformLog& log_;
};

// Whether the browser has the Web Share API.
bool webCanShare();
// Shares a message and its first web link through the Web Share API.
void webShare(const std::vector<std::string>& items);

}  // namespace engine
