/*
 * Answers questions about the device, the page's origin, links and sharing by calling the page's
 * Module.qh. Strings come back as heap memory and pass through adopt(), which copies and frees
 * them; classifyUrl decides which links may be opened or sent along with a share.
 */
#include "engine/backends/web/web_device.h"

#include <emscripten.h>

#include <cstdlib>

namespace engine {

namespace {

// Takes over a string the page's glue allocated.
std::string adopt(char* text) {
  // A null pointer gives an empty string, and free accepts null as well.
  std::string out = text ? text : "";
  std::free(text);
  return out;
}

}  // namespace

EM_JS(char*, qinghe_js_device_id, (), { return Module.qh.deviceId(); });
EM_JS(int, qinghe_js_is_apple, (), { return Module.qh.isApple(); });
EM_JS(char*, qinghe_js_origin, (), { return Module.qh.origin(); });
EM_JS(int, qinghe_js_open_url, (const char* url), { return Module.qh.openUrl(url); });
EM_JS(int, qinghe_js_can_share, (), { return Module.qh.canShare(); });
EM_JS(void, qinghe_js_share, (const char* text, const char* url), { Module.qh.share(text, url); });

DeviceInfo webDeviceInfo(std::string appVersion) {
  DeviceInfo info;
  info.deviceId = adopt(qinghe_js_device_id());
  info.platform = qinghe_js_is_apple() ? Platform::IOS : Platform::Android;
  info.hardware = Hardware::Device;
  if (info.platform == Platform::Android) info.androidVersionCode = "1";
  info.appVersion = std::move(appVersion);
  return info;
}

std::string pageOrigin() {
  return adopt(qinghe_js_origin());
}

bool WebUrlOpener::openURL(std::string_view url) {
  // Logged before the kind is checked, so refused links are in the log too.
  log_.append("openURL " + std::string(url));
  const UrlKind kind = classifyUrl(url);
  // A phone's browser hands geo: links (the Android map link) to its maps app.
  if (kind != UrlKind::Web && kind != UrlKind::Mail && kind != UrlKind::Phone &&
      kind != UrlKind::Geo)
    return false;
  // A string_view need not end in a NUL, so the page gets a copy that does.
  return qinghe_js_open_url(std::string(url).c_str()) != 0;
}

bool webCanShare() {
  return qinghe_js_can_share() != 0;
}

void webShare(const std::vector<std::string>& items) {
  if (items.empty()) return;
  std::string link;
  // Item 0 is the message, so the search starts at 1: of a text, a mail link and a web link, the
  // third is taken. With no web link the page gets an empty string.
  for (std::size_t i = 1; i < items.size(); ++i) {
    if (classifyUrl(items[i]) == UrlKind::Web) {
      link = items[i];
      break;
    }
  }
  qinghe_js_share(items.front().c_str(), link.c_str());
}

}  // namespace engine
