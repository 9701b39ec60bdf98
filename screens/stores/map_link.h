#pragma once

#include <string>
#include <string_view>

#include "engine/device/device_info.h"
#include "engine/device/url_opener.h"

namespace qinghe::screens {

// The links the map rule tries for an address, in order.
// Android: "geo:0,0?q=" + the encoded address. Elsewhere: the Google Maps app
// ("comgooglemaps://?q=" + the encoded address), then the Apple Maps web address with the
// same query. The address is encoded with `urlencode`.
std::string androidMapLink(std::string_view address);
std::string googleMapsLink(std::string_view address);
std::string appleMapsLink(std::string_view address, std::string_view appleMapsUrl);

// Opens address in a map app: on Android the geo link; elsewhere Google Maps, and the
// Apple Maps web address when nothing could open that. Returns whether a link opened.
// Event thread only.
bool openMap(engine::UrlOpener& urls, engine::Platform platform, std::string_view address,
             std::string_view appleMapsUrl);

}  // namespace qinghe::screens
