#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/net/http_client.h"
#include "services/service_config.h"

// The backend's requests, built from the services' configuration and the caller's values, as
// pure functions. GETs carry `requestTimeoutMs`; POSTs carry `postHeaders`, a JSON body and the
// client's default time-out. The device id goes into every address but those of the version
// check and the login, encoded as the endpoint addresses encode it. Page tokens are encoded with
// `urlencode`; an empty token asks for the first page.
namespace qinghe::services {

enum class Sort { Distance = 1, Rating = 2 };

// The nearby stores around a position.
struct NearbyQuery {
  // Sent as `name`: the area name of the position.
  std::string name;
  double latitude = 0;
  double longitude = 0;
  // The selected type names; empty means no filter.
  std::vector<std::string> types;
  // Set only for the first page that follows a sort choice; never sent with a page token.
  std::optional<Sort> sort;
};

// The stores of a county, or of one town in it.
struct AreaQuery {
  std::string county;
  // Absent: the whole county.
  std::optional<std::string> town;
  std::vector<std::string> types;
};

// Stores whose name matches a text, with distances from a position.
struct SearchQuery {
  std::string name;
  double latitude = 0;
  double longitude = 0;
};

enum class FavouriteChange { Add, Remove };
enum class Owner { Yes, No };
enum class CardsTaken { Yes, No };

// A store proposed through the add-store form.
struct NewStore {
  std::string name;
  std::string county;
  std::string town;
  std::string street;
  std::string phone;
  std::string holiday;
  std::string banking_hours;
  std::string url;
  Owner owner = Owner::Yes;
  std::vector<std::string> types;
  CardsTaken iscard = CardsTaken::Yes;
  std::string directions;
  // Where the address lies, as the forward geocoding found it.
  double latitude = 0;
  double longitude = 0;
};

// Report kinds, numbered by their place in the report choices.
enum class ReportKind { WrongPhoneOrAddress = 1, Closed = 2, Correction = 3 };

// Entries joined with ","; "" for none.
std::string joinTypes(const std::vector<std::string>& types);

// Latitude + "+" + longitude, as decimal texts.
std::string positionPair(double latitude, double longitude);

engine::HttpRequest versionRequest(const ServiceConfig& config);
engine::HttpRequest loginRequest(const ServiceConfig& config);
engine::HttpRequest typeListRequest(const ServiceConfig& config);
engine::HttpRequest cityRequest(const ServiceConfig& config);
engine::HttpRequest countRequest(const ServiceConfig& config);

engine::HttpRequest nearbyStoresRequest(const ServiceConfig& config, const NearbyQuery& query,
                                        std::string_view pageToken = {});
engine::HttpRequest areaStoresRequest(const ServiceConfig& config, const AreaQuery& query,
                                      std::string_view pageToken = {});
engine::HttpRequest storeSearchRequest(const ServiceConfig& config, const SearchQuery& query,
                                       std::string_view pageToken = {});
engine::HttpRequest favouriteListRequest(const ServiceConfig& config,
                                         std::string_view pageToken = {});
engine::HttpRequest userAddedListRequest(const ServiceConfig& config,
                                         std::string_view pageToken = {});

// The store key is a path segment; bytes outside A-Z, a-z, 0-9 and "-._~" are
// percent-encoded so a key cannot reach into the query.
engine::HttpRequest storeDetailRequest(const ServiceConfig& config, std::string_view storeKey);
engine::HttpRequest favouriteRequest(const ServiceConfig& config, FavouriteChange change,
                                     std::string_view storeKey);
// star: 1 to 5, sent as a JSON number.
engine::HttpRequest scoreRequest(const ServiceConfig& config, std::string_view storeKey, int star);
engine::HttpRequest reportRequest(const ServiceConfig& config, std::string_view storeKey,
                                  ReportKind kind, std::string_view remark);
engine::HttpRequest addStoreRequest(const ServiceConfig& config, const NewStore& store);

// A one-time code that moves this device's favourites to another ("user/transfer/new"); the
// body names the device as the login does (`device`).
engine::HttpRequest transferCodeRequest(const ServiceConfig& config);
// Moves the favourites of the device that made `code` to this one ("user/transfer/use",
// `device` and `code`).
engine::HttpRequest transferUseRequest(const ServiceConfig& config, std::string_view code);

engine::HttpRequest activityListRequest(const ServiceConfig& config,
                                        std::string_view pageToken = {});
engine::HttpRequest videoSearchRequest(const ServiceConfig& config, std::string_view name,
                                       std::string_view pageToken = {});

// Image downloads with the download time-out and progress setting into directory. The name is a
// path segment of the address, encoded as the store key is.
engine::DownloadRequest activityImageDownload(const ServiceConfig& config, std::string_view image,
                                              std::string directory);
engine::DownloadRequest thumbnailDownload(const ServiceConfig& config, std::string_view videoId,
                                          std::string directory);

}  // namespace qinghe::services
