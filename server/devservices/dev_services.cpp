/*
 * Routes requests for the imitated geocoding, video and thumbnail services to their answer
 * functions. handleDevService splits the target at the question mark, and route picks the service
 * by path, checks the method and parses the query where one is needed. Errors found here are
 * shaped like those of the service concerned, or use a general JSON form. The demo data is built
 * once and shared.
 */
#include "server/devservices/dev_services.h"

#include <exception>
#include <nlohmann/json.hpp>

#include "server/devservices/stand_ins.h"

namespace qinghe::server::devservices {
namespace {

constexpr std::string_view kGeocodePath = "/maps/api/geocode/json";
constexpr std::string_view kVideosPath = "/youtube/v3/videos";
constexpr std::string_view kThumbnailPrefix = "/vi/";
constexpr std::string_view kThumbnailSuffix = "/mqdefault.jpg";

DevResponse errorJson(int status, std::string_view message) {
  return jsonResponse(status,
                      nlohmann::json{{"error", true}, {"msg", std::string(message)}}.dump());
}

// Returns nullopt before looking at the method, so a foreign path is left to the caller whatever
// its method, while a known one answers 405 to anything but GET.
std::optional<DevResponse> route(std::string_view method, std::string_view path,
                                 std::string_view rawQuery) {
  const bool geocode = path == kGeocodePath;
  const bool videos = path == kVideosPath;
  // The size test demands a non-empty id. "/vi/mqdefault.jpg" passes both other tests by sharing
  // one slash, but has 17 characters against 4 + 14; without the test the length in substr below
  // would wrap around.
  const bool thumbnail = path.starts_with(kThumbnailPrefix) && path.ends_with(kThumbnailSuffix) &&
                         path.size() > kThumbnailPrefix.size() + kThumbnailSuffix.size();
  if (!geocode && !videos && !thumbnail) {
    // Anything else under the thumbnail folder is a missing picture, as on the real host.
    if (path.starts_with(kThumbnailPrefix)) {
      return DevResponse{404, "text/plain; charset=utf-8", "Not Found"};
    }
    return std::nullopt;
  }
  if (method != "GET") return errorJson(405, "only GET is answered here");

  if (thumbnail) {
    const std::string_view id = path.substr(
        kThumbnailPrefix.size(), path.size() - kThumbnailPrefix.size() - kThumbnailSuffix.size());
    return answerThumbnail(id);
  }
  const auto query = parseQuery(rawQuery);
  if (geocode) {
    // parseQuery gives no value for a malformed query, and the reply uses the geocoder's own
    // status fields, unlike the nested error object of the video service.
    if (!query) {
      return jsonResponse(400, nlohmann::json{{"results", nlohmann::json::array()},
                                              {"status", "INVALID_REQUEST"},
                                              {"error_message", "malformed query string"}}
                                   .dump());
    }
    return answerGeocode(*query);
  }
  if (!query) {
    return jsonResponse(
        400, nlohmann::json{{"error",
                             {{"code", 400},
                              {"message", "malformed query string"},
                              {"errors", nlohmann::json::array({{{"reason", "badRequest"}}})}}}}
                 .dump());
  }
  return answerVideos(*query);
}

}  // namespace

// A function-local static is initialised once even when several threads arrive together, and the
// reference stays valid until the program exits.
const demo::DemoData& sharedDemoData() {
  static const demo::DemoData data = demo::makeDemoData();
  return data;
}

DevResponse jsonResponse(int status, std::string body) {
  return DevResponse{status, "application/json; charset=UTF-8", std::move(body)};
}

std::optional<DevResponse> handleDevService(std::string_view method, std::string_view target) {
  const std::size_t mark = target.find('?');
  // Without a question mark, mark is npos and substr returns the whole target.
  const std::string_view path = target.substr(0, mark);
  const std::string_view query =
      mark == std::string_view::npos ? std::string_view{} : target.substr(mark + 1);
  try {
    return route(method, path, query);
  } catch (const std::exception& e) {
    // An exception from any of the answer functions becomes a 500 reply instead of reaching the
    // caller.
    return errorJson(500, std::string("stand-in failed: ") + e.what());
  }
}

}  // namespace qinghe::server::devservices
