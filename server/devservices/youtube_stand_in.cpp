/*
 * Answers video-list and thumbnail requests from the shared demo data. A list request has its
 * parameters checked and its comma lists split, then each known id becomes a JSON item in the
 * order asked for; refusals go through one error builder. Thumbnails are drawn on demand and kept
 * in a map that lasts as long as the process and is shared between threads under a mutex.
 */
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <string>

#include "server/demo/demo_pictures.h"
#include "server/devservices/stand_ins.h"

namespace qinghe::server::devservices {
namespace {

using nlohmann::json;

// The YouTube Data API's error layout.
DevResponse apiError(int code, std::string_view reason, std::string_view message) {
  json error = {{"code", code},
                {"message", std::string(message)},
                {"errors", json::array({{{"message", std::string(message)},
                                         {"domain", "youtube.parameter"},
                                         {"reason", std::string(reason)}}})}};
  return jsonResponse(code, json{{"error", std::move(error)}}.dump());
}

// Returns the non-empty pieces with outer spaces cut off: "snippet, ,statistics" gives two names
// and "," gives none. On the last piece comma is npos, so substr takes all that is left.
std::vector<std::string> splitCommas(std::string_view text) {
  std::vector<std::string> parts;
  while (true) {
    const std::size_t comma = text.find(',');
    std::string_view part = text.substr(0, comma);
    while (!part.empty() && part.front() == ' ')
      part.remove_prefix(1);
    while (!part.empty() && part.back() == ' ')
      part.remove_suffix(1);
    if (!part.empty()) parts.emplace_back(part);
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
  }
  return parts;
}

// The kind, etag and id are set whatever was asked for; a part name not tested below adds nothing.
json videoItem(const demo::Video& video, const std::set<std::string>& parts) {
  json item = {{"kind", "youtube#video"}, {"etag", "demo-" + video.id}, {"id", video.id}};
  if (parts.contains("snippet")) {
    item["snippet"] = {{"publishedAt", video.publishedAt},
                       {"channelId", "UCdemoQingheChannel0000"},
                       {"title", video.title},
                       {"description", video.description},
                       {"channelTitle", video.presenter},
                       {"tags", video.tags},
                       {"categoryId", "26"},
                       {"liveBroadcastContent", "none"}};
  }
  if (parts.contains("contentDetails")) {
    item["contentDetails"] = {{"duration", video.duration},
                              {"dimension", "2d"},
                              {"definition", "hd"},
                              {"caption", "false"},
                              {"licensedContent", false}};
  }
  if (parts.contains("statistics")) {
    // The API carries these counts as strings. Likes and comments are derived from the views: 9000
    // views give 225 likes and 10 comments.
    item["statistics"] = {{"viewCount", std::to_string(video.viewCount)},
                          {"likeCount", std::to_string(video.viewCount / 40)},
                          {"favoriteCount", "0"},
                          {"commentCount", std::to_string(video.viewCount / 900)}};
  }
  return item;
}

}  // namespace

DevResponse answerVideos(const QueryParameters& query) {
  const auto part = query.get("part");
  // A part made only of commas and spaces counts as missing.
  if (!part || splitCommas(*part).empty()) {
    return apiError(400, "required", "Required parameter: part");
  }
  const auto id = query.get("id");
  // Only an absent id is refused; an empty one passes and ends as a 200 with no items.
  if (!id) {
    return apiError(400, "missingRequiredParameter",
                    "No filter selected. Expected one of: id, chart, myRating");
  }
  const auto partList = splitCommas(*part);
  const std::set<std::string> parts(partList.begin(), partList.end());
  const auto ids = splitCommas(*id);
  if (ids.size() > 50) return apiError(400, "invalidValue", "At most 50 ids are allowed");

  json items = json::array();
  // An unknown id is skipped without an error, and an id given twice yields two items.
  for (const std::string& wanted : ids) {
    for (const demo::Video& video : sharedDemoData().videos) {
      if (video.id == wanted) {
        items.push_back(videoItem(video, parts));
        break;
      }
    }
  }
  // Must be read before items is moved into the body. It counts the videos found, not the ids
  // asked for.
  const std::size_t count = items.size();
  json body = {{"kind", "youtube#videoListResponse"},
               {"etag", "demo"},
               {"items", std::move(items)},
               {"pageInfo", {{"totalResults", count}, {"resultsPerPage", count}}}};
  return jsonResponse(200, body.dump());
}

DevResponse answerThumbnail(std::string_view videoId) {
  const auto& videos = sharedDemoData().videos;
  for (std::size_t i = 0; i < videos.size(); ++i) {
    // Ids outside the demo data never reach the cache, so it holds at most one entry per video.
    if (videos[i].id != videoId) continue;
    // Each thumbnail is drawn once and kept; the map is guarded for the server's threads.
    static std::mutex mutex;
    static std::map<std::string, std::string, std::less<>> cache;
    {
      std::lock_guard lock(mutex);
      if (auto found = cache.find(videoId); found != cache.end()) {
        return DevResponse{200, "image/jpeg", found->second};
      }
    }
    // Drawn with the lock released, so that other thumbnails need not wait. Two threads that miss
    // together both draw, and emplace keeps the first picture.
    std::string picture = demo::renderJpeg(320, 180, static_cast<std::uint32_t>(i));
    std::lock_guard lock(mutex);
    cache.emplace(std::string(videoId), picture);
    return DevResponse{200, "image/jpeg", std::move(picture)};
  }
  return DevResponse{404, "text/plain; charset=utf-8", "Not Found"};
}

}  // namespace qinghe::server::devservices
