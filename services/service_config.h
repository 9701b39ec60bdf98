#pragma once

#include <string>

#include "engine/core/clock.h"
#include "engine/net/http_client.h"

namespace qinghe::services {

// The backend's addresses, each a whole URL. Those used with the device id already end in
// "?User=" and the encoded id; the others take it where the request adds it.
struct BackendEndpoints {
  std::string version;
  std::string login;
  std::string typeList;
  std::string city;
  std::string nearbyStores;
  std::string areaStores;
  std::string searchStores;
  // The store key follows.
  std::string storeDetail;
  std::string favouriteList;
  std::string addFavourite;
  std::string removeFavourite;
  std::string score;
  std::string report;
  std::string addStore;
  std::string userAddedList;
  std::string activityList;
  // The image name follows.
  std::string activityImage;
  std::string videoSearch;
  std::string count;
  // Without the device id, which the request adds.
  std::string transferNew;
  std::string transferUse;

  friend bool operator==(const BackendEndpoints&, const BackendEndpoints&) = default;
};

// The YouTube addresses the video pages use.
struct YoutubeEndpoints {
  // The `videos` resource with its parts and the API key; "&id=" and the id follow.
  std::string videos;
  // A thumbnail is thumbnailPrefix + the encoded video id + thumbnailSuffix.
  std::string thumbnailPrefix;
  std::string thumbnailSuffix;

  friend bool operator==(const YoutubeEndpoints&, const YoutubeEndpoints&) = default;
};

// Everything the service clients read to build a request: a plain value that the shell
// makes from the app state and hands over again whenever that state changes.
struct ServiceConfig {
  BackendEndpoints backend;
  YoutubeEndpoints youtube;
  // Sent as it is in the login body; the other addresses carry it encoded.
  std::string deviceId;
  // Time-out of GETs; POSTs take the client's default.
  engine::TimeMs requestTimeoutMs = 0;
  // Header fields of every POST.
  engine::HttpHeaders postHeaders;
  engine::TimeMs downloadTimeoutMs = 0;
  engine::ProgressReports downloadProgress = engine::ProgressReports::Off;

  friend bool operator==(const ServiceConfig&, const ServiceConfig&) = default;
};

}  // namespace qinghe::services
