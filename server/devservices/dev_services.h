// Local stand-ins for the outside services the app calls (Google geocoding, the YouTube Data
// API `videos` request, YouTube thumbnails), answering in those services' formats from the demo
// data, so the app works offline. Safe to call from any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qinghe::server::devservices {

struct DevResponse {
  int status = 200;
  std::string contentType;
  std::string body;  // JSON text or image bytes
};

// Answers a request when target (path and query string) belongs to a stand-in:
//   /maps/api/geocode/json?latlng=LAT,LNG | ?address=TEXT
//   /youtube/v3/videos?...&id=ID[,ID]
//   /vi/<id>/mqdefault.jpg
// Returns nullopt for every other path. Never throws on malformed input.
std::optional<DevResponse> handleDevService(std::string_view method, std::string_view target);

}  // namespace qinghe::server::devservices
