/*
 * Builds map links for an address and opens the first that the platform accepts, percent-encoding
 * the address so that it stays one query value.
 */
#include "screens/stores/map_link.h"

#include "app/state/text_code.h"

namespace qinghe::screens {

std::string androidMapLink(std::string_view address) {
  return "geo:0,0?q=" + app::textCode::urlencode(address);
}

std::string googleMapsLink(std::string_view address) {
  return "comgooglemaps://?q=" + app::textCode::urlencode(address);
}

std::string appleMapsLink(std::string_view address, std::string_view appleMapsUrl) {
  return std::string(appleMapsUrl) + "?q=" + app::textCode::urlencode(address);
}

bool openMap(engine::UrlOpener& urls, engine::Platform platform, std::string_view address,
             std::string_view appleMapsUrl) {
  if (platform == engine::Platform::Android) return urls.openURL(androidMapLink(address));
  // A false result is what leads on to the web address; on Android there is no second attempt.
  if (urls.openURL(googleMapsLink(address))) return true;
  return urls.openURL(appleMapsLink(address, appleMapsUrl));
}

}  // namespace qinghe::screens
