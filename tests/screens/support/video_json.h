#pragma once

#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

// Video records and YouTube answers as the backend and the API send them, for the video
// screens' tests.
namespace qinghe::testing {

// A video record inside `result`; `tagname` is left out when absent.
struct VideoJson {
  std::string videoId = "vid1";
  std::string title = "示範食譜：香菇素肉燥";
  std::string teacher = "示範老師 林小禾";
  std::string duration = "PT5M3S";
  std::optional<std::vector<std::string>> tagname = std::vector<std::string>{"素食", "料理食譜"};
  // `_key`s of the stores.
  std::vector<std::string> stores = {};

  nlohmann::json toJson() const {
    nlohmann::json mname = nlohmann::json::array();
    for (const std::string& key : stores)
      mname.push_back({{"_key", key}, {"name", "店家" + key}});
    nlohmann::json j = {{"videoId", videoId},
                        {"title", title},
                        {"teacher", teacher},
                        {"duration", duration},
                        {"mname", mname}};
    if (tagname) j["tagname"] = *tagname;
    return j;
  }
};

// n records with the ids prefix + 1 .. prefix + n and titles "影片" + the same.
inline std::vector<nlohmann::json> videoRecords(int n, const std::string& prefix = "v") {
  std::vector<nlohmann::json> out;
  for (int i = 1; i <= n; ++i) {
    VideoJson v;
    v.videoId = prefix + std::to_string(i);
    v.title = "影片" + prefix + std::to_string(i);
    out.push_back(v.toJson());
  }
  return out;
}

// One item of a YouTube `videos` answer, as the API writes it.
struct YoutubeItem {
  std::string id = "vid1";
  std::string title = "香菇素肉燥，十分鐘上桌";
  std::string publishedAt = "2012-06-20T22:45:24.000Z";
  std::string description = "第一行\n第二行";
  std::string duration = "PT1H2M3S";
  std::string viewCount = "1234567";

  nlohmann::json toJson() const {
    return {{"kind", "youtube#video"},
            {"id", id},
            {"snippet",
             {{"publishedAt", publishedAt},
              {"title", title},
              {"description", description},
              {"channelTitle", "青禾"}}},
            {"contentDetails", {{"duration", duration}, {"dimension", "2d"}}},
            {"statistics", {{"viewCount", viewCount}, {"likeCount", "12"}}}};
  }
};

inline std::string youtubeAnswer(const std::vector<YoutubeItem>& items) {
  nlohmann::json list = nlohmann::json::array();
  for (const YoutubeItem& item : items)
    list.push_back(item.toJson());
  return nlohmann::json{{"kind", "youtube#videoListResponse"},
                        {"items", list},
                        {"pageInfo", {{"totalResults", items.size()}}}}
      .dump();
}

// A picture that decodes, for answers to thumbnail downloads.
inline std::string thumbnailBytes() {
  std::ifstream in(std::string(QINGHE_SOURCE_DIR) + "/images/noVideo.png", std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The thumbnail address of a video, as a pattern for answers.
inline std::string thumbnailOf(const std::string& videoId) {
  return "vi/" + videoId + "/mqdefault.jpg";
}

}  // namespace qinghe::testing
