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

engine::TimeMs timeoutOf(const app::NetworkOptions& options) {
  return static_cast<engine::TimeMs>(options.timeout.count());
}

HttpRequest get(const app::Myapp& myapp, std::string url) {
  HttpRequest r;
  r.method = HttpMethod::Get;
  r.url = std::move(url);
  r.timeoutMs = timeoutOf(myapp.reParams);
  return r;
}

HttpRequest post(const app::Myapp& myapp, std::string url, const json::Json& body) {
  HttpRequest r;
  r.method = HttpMethod::Post;
  r.url = std::move(url);
  for (const auto& [name, value] : myapp.headers)
    r.headers.emplace_back(name, value);
  r.body = json::dump(body);
  return r;
}

std::string user(const app::Myapp& myapp) {
  return encodeQueryValue(myapp.deviceID);
}

// "?User=" + id, for a constant that carries no query yet.
std::string withUser(const app::Myapp& myapp, const std::string& constant) {
  return constant + "?User=" + user(myapp);
}

// Adds "&pageToken=" + the encoded token after a query that is already there.
std::string withPage(std::string url, std::string_view pageToken) {
  if (!pageToken.empty()) url += "&pageToken=" + urlencode(pageToken);
  return url;
}

}  // namespace

NearbyQuery NearbyQuery::fromMyapp(const app::Myapp& myapp, std::optional<Sort> sort) {
  return NearbyQuery{myapp.location, myapp.latitude, myapp.longitude, myapp.selectType, sort};
}

SearchQuery SearchQuery::fromMyapp(const app::Myapp& myapp, std::string name) {
  return SearchQuery{std::move(name), myapp.latitude, myapp.longitude};
}

std::string joinTypes(const std::vector<std::string>& types) {
  std::string out;
  for (std::size_t i = 0; i < types.size(); ++i) {
    if (i > 0) out += ',';
    out += types[i];
  }
  return out;
}

std::string positionPair(double latitude, double longitude) {
  return decimalText(latitude) + "+" + decimalText(longitude);
}

HttpRequest versionRequest(const app::Myapp& myapp) {
  return get(myapp, myapp.SER_CHECK_VERSION_URL);
}

HttpRequest loginRequest(const app::Myapp& myapp) {
  return post(myapp, myapp.LOGIN_URL, {{"device", myapp.deviceID}});
}

HttpRequest typeListRequest(const app::Myapp& myapp) {
  return get(myapp, myapp.TYPE_LIST_URL);
}

HttpRequest cityRequest(const app::Myapp& myapp) {
  return get(myapp, myapp.CITY_URL);
}

HttpRequest countRequest(const app::Myapp& myapp) {
  return get(myapp, myapp.COUNT_URL);
}

HttpRequest nearbyStoresRequest(const app::Myapp& myapp, const NearbyQuery& query,
                                std::string_view pageToken) {
  json::Json body = {{"name", query.name},
                     {"lat2", decimalText(query.latitude)},
                     {"lon2", decimalText(query.longitude)},
                     {"typename", joinTypes(query.types)}};
  if (query.sort && pageToken.empty()) {
    body["sort"] = std::to_string(static_cast<int>(*query.sort));
  }
  return post(myapp, withPage(withUser(myapp, myapp.AREA_DIS_URL), pageToken), body);
}

HttpRequest areaStoresRequest(const app::Myapp& myapp, const AreaQuery& query,
                              std::string_view pageToken) {
  const json::Json body = {{"name", query.town ? query.county + "," + *query.town : query.county},
                           {"kind", query.town ? "2" : "1"},
                           {"type", joinTypes(query.types)}};
  // This list alone puts the token before the device id.
  std::string url = pageToken.empty() ? withUser(myapp, myapp.AREA_URL)
                                      : myapp.AREA_URL + "?pageToken=" + urlencode(pageToken) +
                                            "&User=" + user(myapp);
  return post(myapp, std::move(url), body);
}

HttpRequest storeSearchRequest(const app::Myapp& myapp, const SearchQuery& query,
                               std::string_view pageToken) {
  const json::Json body = {{"name", query.name},
                           {"lat2", decimalText(query.latitude)},
                           {"lon2", decimalText(query.longitude)}};
  return post(myapp, withPage(withUser(myapp, myapp.SER_ALL_URL), pageToken), body);
}

HttpRequest favouriteListRequest(const app::Myapp& myapp, std::string_view pageToken) {
  return get(myapp, withPage(myapp.FAVO_LIST_URL, pageToken));
}

HttpRequest userAddedListRequest(const app::Myapp& myapp, std::string_view pageToken) {
  return get(myapp, withPage(withUser(myapp, myapp.USER_ADD_LIST_URL), pageToken));
}

HttpRequest storeDetailRequest(const app::Myapp& myapp, std::string_view storeKey) {
  return get(myapp, withUser(myapp, myapp.STORE_DETAIL_URL + encodeQueryValue(storeKey)));
}

HttpRequest favouriteRequest(const app::Myapp& myapp, FavouriteChange change,
                             std::string_view storeKey) {
  const std::string& url = change == FavouriteChange::Add ? myapp.ADD_FAVO_URL : myapp.DEL_FAVO_URL;
  return post(myapp, url, {{"type", "meal"}, {"to", storeKey}});
}

HttpRequest scoreRequest(const app::Myapp& myapp, std::string_view storeKey, int star) {
  return post(myapp, myapp.SCORE_URL, {{"to", storeKey}, {"star", star}});
}

HttpRequest reportRequest(const app::Myapp& myapp, std::string_view storeKey, ReportKind kind,
                          std::string_view remark) {
  return post(myapp, myapp.REPORT_URL,
              {{"to", storeKey}, {"types", static_cast<int>(kind)}, {"remark", remark}});
}

HttpRequest transferCodeRequest(const app::Myapp& myapp) {
  return post(myapp, withUser(myapp, myapp.PRE_URL + "user/transfer/new"),
              {{"device", myapp.deviceID}});
}

HttpRequest transferUseRequest(const app::Myapp& myapp, std::string_view code) {
  return post(myapp, withUser(myapp, myapp.PRE_URL + "user/transfer/use"),
              {{"device", myapp.deviceID}, {"code", code}});
}

HttpRequest addStoreRequest(const app::Myapp& myapp, const NewStore& s) {
  const std::string position = positionPair(s.latitude, s.longitude);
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
  return post(myapp, myapp.ADD_STORE_URL, body);
}

HttpRequest activityListRequest(const app::Myapp& myapp, std::string_view pageToken) {
  return get(myapp, withPage(myapp.ACTIVITY_LIST_URL, pageToken));
}

HttpRequest videoSearchRequest(const app::Myapp& myapp, std::string_view name,
                               std::string_view pageToken) {
  return post(myapp, withPage(withUser(myapp, myapp.VIDEO_SEARCH_URL), pageToken),
              {{"name", name}});
}

namespace {

engine::DownloadRequest download(const app::Myapp& myapp, std::string url, std::string directory,
                                 std::string fileName) {
  engine::DownloadRequest r;
  r.url = std::move(url);
  r.directory = std::move(directory);
  r.fileName = std::move(fileName);
  r.timeoutMs = timeoutOf(myapp.downParams);
  r.progress = myapp.downParams.progress == app::Progress::Download ? engine::ProgressReports::On
                                                                    : engine::ProgressReports::Off;
  return r;
}

}  // namespace

engine::DownloadRequest activityImageDownload(const app::Myapp& myapp, std::string_view image,
                                              std::string directory) {
  return download(myapp, withUser(myapp, myapp.ACTIVITY_IMG_URL + encodeQueryValue(image)),
                  std::move(directory), "v" + std::string(image));
}

engine::DownloadRequest thumbnailDownload(const app::Myapp& myapp, std::string_view videoId,
                                          std::string directory) {
  return download(myapp, myapp.VDP_URL + encodeQueryValue(videoId) + myapp.VDP_Suffix_URL,
                  std::move(directory), "v" + std::string(videoId));
}

}  // namespace qinghe::services
