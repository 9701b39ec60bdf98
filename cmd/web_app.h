#pragma once

#include <string_view>

#include "cmd/app_hookup.h"

namespace qinghe::cmd {

// The service bases of the app served from `origin` (as "https://host:port", a trailing '/'
// allowed): the API, the geocoder, the video API and the thumbnails of the server that serves
// the page, so that every request is same-origin.
AppSettings webAppSettings(std::string_view origin);

}  // namespace qinghe::cmd
