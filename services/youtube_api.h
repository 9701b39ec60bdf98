#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/lifetime.h"
#include "engine/net/http_client.h"
#include "services/result.h"
#include "services/service_config.h"

// The YouTube Data API, as the video page uses it: the `videos` resource for one id. The
// API key comes with the `videos` address of the configuration; it is part of the request's
// address only, so nothing here writes it anywhere else.
namespace qinghe::services {

// What the video page reads of one entry of `items`. Fields the answer lacks are "".
struct YoutubeVideo {
  std::string id;
  // `contentDetails.duration`: ISO 8601, as "PT1H2M3S".
  std::string duration;
  // `snippet.title`.
  std::string title;
  // `snippet.publishedAt`: UTC, as "2012-06-20T22:45:24.000Z".
  std::string publishedAt;
  // `snippet.description`: lines separated by line feeds.
  std::string description;
  // `statistics.viewCount`: the decimal text the API sends (a number is taken as its text).
  std::string viewCount;
};

// The answer's `items`, in order; entries that are not objects are skipped.
struct YoutubeVideos {
  std::vector<YoutubeVideo> items;
};

// GET `youtube.videos` + "&id=" + the encoded id, with `requestTimeoutMs`, taking answers of up
// to kMaxAnswerBytes.
engine::HttpRequest youtubeVideosRequest(const ServiceConfig& config, std::string_view videoId);

// Nothing unless body is a JSON object with an `items` list and no `error`.
std::optional<YoutubeVideos> parseYoutubeVideos(std::string_view body);

// Why an answer that parseYoutubeVideos refused is no answer: Network for a failed transfer,
// Refused with the API's `error.message` for an error object, HttpStatus for another status
// outside 200-299, else BadBody.
Failure youtubeFailureOf(const engine::HttpResponse& response);

// A client of the API in the style of BackendApi: each call starts one request and returns
// its id; the handler runs later on the event thread with the value or the Failure, only
// while owner lives. Event thread only.
class YoutubeApi {
 public:
  template <class T>
  using Handler = std::function<void(Result<T>)>;

  // http outlives the client; answers may arrive after it has gone.
  YoutubeApi(engine::HttpClient& http, ServiceConfig config)
      : http_(http), config_(std::move(config)) {}

  // The `videos` answer for one id; `items` may be empty (no such video).
  engine::RequestId videos(std::string_view videoId, engine::Token owner,
                           Handler<YoutubeVideos> handler);

  // Cancels a request; its handler never runs.
  bool cancel(engine::RequestId id) { return http_.cancel(id); }

 private:
  engine::HttpClient& http_;
  ServiceConfig config_;
};

}  // namespace qinghe::services
