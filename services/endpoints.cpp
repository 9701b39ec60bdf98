/*
 * Turns configured addresses and the caller's values into requests ready to send, without sending
 * them. Each builder first completes its address, where needed with the device id and the page
 * token, and hands it to one of three helpers, which fill in the method, time-out, headers or
 * body. Values placed in an address are encoded on the way, while those in a JSON body are not
 * percent-encoded. No state is kept between calls, so a builder depends on its arguments alone.
 */
#include "services/endpoints.h"

#include "app/state/text_code.h"
#include "services/decimal_text.h"
#include "services/json_read.h"

namespace qinghe::services {

namespace {

using app::textCode::encodeQueryValue;
using app::textCode::urlencode;
using engine::HttpMethod;
using engine::HttpRequest;

HttpRequest get(const ServiceConfig& config, std::string url) {
  HttpRequest r;
  r.method = HttpMethod::Get;
  r.url = std::move(url);
  r.timeoutMs = config.requestTimeoutMs;
  return r;
}

HttpRequest post(const ServiceConfig& config, std::string url, const json::Json& body) {
  HttpRequest r;
  r.method = HttpMethod::Post;
  r.url = std::move(url);
  r.headers = config.postHeaders;
  r.body = json::dump(body);
  return r;
}

// For addresses only: request bodies that name the device carry the id unencoded.
std::string user(const ServiceConfig& config) {
  return encodeQueryValue(config.deviceId);
}

// "?User=" + id, for a constant that carries no query yet.
std::string withUser(const ServiceConfig& config, const std::string& constant) {
  return constant + "?User=" + user(config);
}

// Adds "&pageToken=" + the encoded token after a query that is already there.
std::string withPage(std::string url, std::string_view pageToken) {
  if (!pageToken.empty()) url += "&pageToken=" + urlencode(pageToken);
  return url;
}

}  // namespace

// The comma goes before each entry but the first, so {"a", "b"} gives "a,b" with none trailing.
std::string joinTypes(const std::vector<std::string>& types) {
  std::string out;
  for (std::size_t i = 0; i < types.size(); ++i) {
    if (i > 0) out += ',';
    out += types[i];
  }
  return out;
}

// The "+" is a plain separator, kept even before a minus sign: 25.5 and -121.25 give
// "25.5+-121.25".
std::string positionPair(double latitude, double longitude) {
  return decimalText(latitude) + "+" + decimalText(longitude);
}

HttpRequest versionRequest(const ServiceConfig& config) {
  return get(config, config.backend.version);
}

// The device id travels in the body here, and the configured address is used unchanged.
HttpRequest loginRequest(const ServiceConfig& config) {
  return post(config, config.backend.login, {{"device", config.deviceId}});
}

HttpRequest typeListRequest(const ServiceConfig& config) {
  return get(config, config.backend.typeList);
}

HttpRequest cityRequest(const ServiceConfig& config) {
  return get(config, config.backend.city);
}

HttpRequest countRequest(const ServiceConfig& config) {
  return get(config, config.backend.count);
}

HttpRequest nearbyStoresRequest(const ServiceConfig& config, const NearbyQuery& query,
                                std::string_view pageToken) {
  // Coordinates are sent as text, not as JSON numbers, and an empty selection makes "typename" an
  // empty text.
  json::Json body = {{"name", query.name},
                     {"lat2", decimalText(query.latitude)},
                     {"lon2", decimalText(query.longitude)},
                     {"typename", joinTypes(query.types)}};
  // The enum value becomes a text, so Sort::Rating is sent as "2"; with a page token the key is
  // left out altogether.
  if (query.sort && pageToken.empty()) {
    body["sort"] = std::to_string(static_cast<int>(*query.sort));
  }
  return post(config, withPage(withUser(config, config.backend.nearbyStores), pageToken), body);
}

HttpRequest areaStoresRequest(const ServiceConfig& config, const AreaQuery& query,
                              std::string_view pageToken) {
  // With county "A" and town "B" the name is "A,B" and the kind "2"; without a town they are "A"
  // and "1".
  const json::Json body = {{"name", query.town ? query.county + "," + *query.town : query.county},
                           {"kind", query.town ? "2" : "1"},
                           {"type", joinTypes(query.types)}};
  // This list alone puts the token before the device id.
  std::string url = pageToken.empty()
                        ? withUser(config, config.backend.areaStores)
                        : config.backend.areaStores + "?pageToken=" + urlencode(pageToken) +
                              "&User=" + user(config);
  return post(config, std::move(url), body);
}

HttpRequest storeSearchRequest(const ServiceConfig& config, const SearchQuery& query,
                               std::string_view pageToken) {
  const json::Json body = {{"name", query.name},
                           {"lat2", decimalText(query.latitude)},
                           {"lon2", decimalText(query.longitude)}};
  return post(config, withPage(withUser(config, config.backend.searchStores), pageToken), body);
}

HttpRequest favouriteListRequest(const ServiceConfig& config, std::string_view pageToken) {
  // The token is joined with "&", so the configured address must already hold a query; no device
  // id is added here.
  return get(config, withPage(config.backend.favouriteList, pageToken));
}

HttpRequest userAddedListRequest(const ServiceConfig& config, std::string_view pageToken) {
  return get(config, withPage(withUser(config, config.backend.userAddedList), pageToken));
}

HttpRequest storeDetailRequest(const ServiceConfig& config, std::string_view storeKey) {
  // The key is joined to the address before the device id, which keeps it in the path: key "a/b"
  // ends the address in "a%2Fb?User=" and the id.
  return get(config, withUser(config, config.backend.storeDetail + encodeQueryValue(storeKey)));
}

HttpRequest favouriteRequest(const ServiceConfig& config, FavouriteChange change,
                             std::string_view storeKey) {
  const std::string& url =
      change == FavouriteChange::Add ? config.backend.addFavourite : config.backend.removeFavourite;
  // Adding and removing send the same body; the address alone tells them apart.
  return post(config, url, {{"type", "meal"}, {"to", storeKey}});
}

HttpRequest scoreRequest(const ServiceConfig& config, std::string_view storeKey, int star) {
  return post(config, config.backend.score, {{"to", storeKey}, {"star", star}});
}

HttpRequest reportRequest(const ServiceConfig& config, std::string_view storeKey, ReportKind kind,
                          std::string_view remark) {
  // The enum numbers are part of the request, so renumbering ReportKind changes what is sent:
  // Closed goes out as 2.
  return post(config, config.backend.report,
              {{"to", storeKey}, {"types", static_cast<int>(kind)}, {"remark", remark}});
}

HttpRequest transferCodeRequest(const ServiceConfig& config) {
  // The id goes out twice, encoded in the query and unencoded in the body.
  return post(config, withUser(config, config.backend.transferNew), {{"device", config.deviceId}});
}

HttpRequest transferUseRequest(const ServiceConfig& config, std::string_view code) {
  return post(config, withUser(config, config.backend.transferUse),
              {{"device", config.deviceId}, {"code", code}});
}

HttpRequest addStoreRequest(const ServiceConfig& config, const NewStore& s) {
  // One text fills both "q" and "ll", so the two cannot differ.
  const std::string position = positionPair(s.latitude, s.longitude);
  // The address is county, town and street run together with no separator, while "county" and
  // "area" repeat the first two on their own. "owner" and "iscard" are texts, not JSON booleans.
  const json::Json body = {{"name", s.name},
                           {"address", s.county + s.town + s.street},
                           {"phone", s.phone},
                           {"holiday", s.holiday},
                           {"banking_hours", s.banking_hours},
                           {"url", s.url},
                           {"owner", s.owner == Owner::Yes ? "true" : "false"},
                           {"type", joinTypes(s.types)},
                           {"iscard", s.iscard == CardsTaken::Yes ? "是" : "否"},
                           {"area", s.town},
                           {"county", s.county},
                           {"directions", s.directions},
                           {"q", position},
                           {"ll", position}};
  return post(config, config.backend.addStore, body);
}

HttpRequest activityListRequest(const ServiceConfig& config, std::string_view pageToken) {
  // As with the favourites list, a token needs a query already present in the configured address.
  return get(config, withPage(config.backend.activityList, pageToken));
}

HttpRequest videoSearchRequest(const ServiceConfig& config, std::string_view name,
                               std::string_view pageToken) {
  return post(config, withPage(withUser(config, config.backend.videoSearch), pageToken),
              {{"name", name}});
}

namespace {

engine::DownloadRequest download(const ServiceConfig& config, std::string url,
                                 std::string directory, std::string fileName) {
  engine::DownloadRequest r;
  r.url = std::move(url);
  r.directory = std::move(directory);
  r.fileName = std::move(fileName);
  r.timeoutMs = config.downloadTimeoutMs;
  r.progress = config.downloadProgress;
  return r;
}

}  // namespace

engine::DownloadRequest activityImageDownload(const ServiceConfig& config, std::string_view image,
                                              std::string directory) {
  return download(config, withUser(config, config.backend.activityImage + encodeQueryValue(image)),
                  std::move(directory), "v" + std::string(image));
}

engine::DownloadRequest thumbnailDownload(const ServiceConfig& config, std::string_view videoId,
                                          std::string directory) {
  // The id sits between the configured prefix and suffix, and no device id is added to this
  // address.
  return download(
      config,
      config.youtube.thumbnailPrefix + encodeQueryValue(videoId) + config.youtube.thumbnailSuffix,
      std::move(directory), "v" + std::string(videoId));
}

}  // namespace qinghe::services
