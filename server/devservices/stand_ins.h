// The individual stand-ins behind handleDevService.
#pragma once

#include <string_view>

#include "server/demo/demo_data.h"
#include "server/devservices/dev_services.h"
#include "server/devservices/query_string.h"

namespace qinghe::server::devservices {

// The demo data, built once on first use; safe from any thread.
const demo::DemoData& sharedDemoData();

// Google geocoding: reverse with `latlng`, forward with `address`.
DevResponse answerGeocode(const QueryParameters& query);

// YouTube Data API `videos` with `part` and `id`.
DevResponse answerVideos(const QueryParameters& query);

// YouTube thumbnail "vi/<id>/mqdefault.jpg": 320x180 JPEG for a demo video, 404 otherwise.
DevResponse answerThumbnail(std::string_view videoId);

// A JSON answer.
DevResponse jsonResponse(int status, std::string body);

}  // namespace qinghe::server::devservices
