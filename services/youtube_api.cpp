/*
 * Asks YouTube for the details of a video and turns the answer into typed items or a Failure. The
 * client builds the request from its settings and the id; when the answer arrives the body is
 * tried first, and only an unusable one is classified. The parser and the classifier test the same
 * `error` member, so a body rejected for it is reported as Refused.
 */
#include "services/youtube_api.h"

#include <utility>

#include "app/state/text_code.h"
#include "services/envelopes.h"
#include "services/json_read.h"

namespace qinghe::services {

namespace {

// The object at key inside object, or an empty object.
const json::Json& objectAt(const json::Json& object, std::string_view key) {
  // Static, so the reference returned for an absent or mistyped part stays valid after the call;
  // callers can read fields from it and get "".
  static const json::Json kEmpty = json::Json::object();
  const json::Json* value = json::member(object, key);
  return value != nullptr && value->is_object() ? *value : kEmpty;
}

YoutubeVideo parseItem(const json::Json& item) {
  const json::Json& snippet = objectAt(item, "snippet");
  YoutubeVideo v;
  v.id = json::textAt(item, "id");
  v.duration = json::textAt(objectAt(item, "contentDetails"), "duration");
  v.title = json::textAt(snippet, "title");
  v.publishedAt = json::textAt(snippet, "publishedAt");
  v.description = json::textAt(snippet, "description");
  v.viewCount = json::textAt(objectAt(item, "statistics"), "viewCount");
  return v;
}

}  // namespace

engine::HttpRequest youtubeVideosRequest(const ServiceConfig& config, std::string_view videoId) {
  engine::HttpRequest r;
  r.method = engine::HttpMethod::Get;
  // Encoding keeps characters such as & in the id from starting another parameter.
  r.url = config.youtube.videos + "&id=" + app::textCode::encodeQueryValue(videoId);
  r.timeoutMs = config.requestTimeoutMs;
  r.maxBodyBytes = kMaxAnswerBytes;
  return r;
}

std::optional<YoutubeVideos> parseYoutubeVideos(std::string_view body) {
  const auto answer = json::parseObject(body);
  if (!answer || json::member(*answer, "error") != nullptr) return std::nullopt;
  const json::Json* items = json::member(*answer, "items");
  // An empty list passes and gives no items; it is not a failure.
  if (items == nullptr || !items->is_array()) return std::nullopt;
  YoutubeVideos out;
  for (const json::Json& item : *items) {
    if (item.is_object()) out.items.push_back(parseItem(item));
  }
  return out;
}

// The order of the tests decides the kind: a 403 with an `error` member is Refused, a 500 without
// one is HttpStatus, and a 200 with unusable text is BadBody.
Failure youtubeFailureOf(const engine::HttpResponse& response) {
  if (response.isError) return {Failure::Kind::Network, response.status, response.errorMessage};
  if (const auto answer = json::parseObject(response.body)) {
    if (const json::Json* error = json::member(*answer, "error")) {
      const std::string msg = error->is_object() ? json::textAt(*error, "message") : "";
      return {Failure::Kind::Refused, response.status, msg};
    }
  }
  if (response.status < 200 || response.status > 299)
    return {Failure::Kind::HttpStatus, response.status, ""};
  return {Failure::Kind::BadBody, response.status, ""};
}

engine::RequestId YoutubeApi::videos(std::string_view videoId, engine::Token owner,
                                     Handler<YoutubeVideos> handler) {
  // Captures nothing of this client, so an answer may arrive after it has gone.
  return http_.request(
      youtubeVideosRequest(config_, videoId),
      [handler = std::move(handler)](const engine::HttpResponse& r) {
        if (!handler) return;
        if (!r.isError) {
          // The status is not consulted here: a usable body counts as success whatever it is.
          if (auto value = parseYoutubeVideos(r.body)) {
            handler(std::move(*value));
            return;
          }
        }
        handler(youtubeFailureOf(r));
      },
      owner);
}

}  // namespace qinghe::services
