/*
 * Checks that the requests the app builds and the routes the server offers agree. A table pairs a
 * name with a function that builds one request from a ServiceConfig, and the fixture makes that
 * config point at a test server started on the local machine. One test sends the whole table over
 * HTTP and rejects answers that mean the path or method is not routed. The others prove that this
 * rejection works and that the table leaves no configured address out. What a route answers beyond
 * that is not judged, so an error from a known route still passes.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/shell/service_inputs.h"
#include "app/state/myapp.h"
#include "services/endpoints.h"
#include "support/test_server.h"

namespace qinghe {
namespace {

using services::ServiceConfig;

// One request the app can build, by the function that builds it.
struct Built {
  const char* name;
  // Takes the config at call time, because the port differs between fixtures while the table is
  // shared.
  std::function<engine::HttpRequest(const ServiceConfig&)> make;
};

// Carries over only the URL, so a download can sit in the same table as the other requests; the
// method stays at HttpRequest's default.
engine::HttpRequest asGet(const engine::DownloadRequest& download) {
  engine::HttpRequest r;
  r.url = download.url;
  return r;
}

services::NewStore newStore() {
  services::NewStore s;
  s.name = "素食餐廳";
  s.county = "高雄市";
  s.town = "左營區";
  s.street = "中正路400號";
  s.types = {"中式"};
  return s;
}

const std::vector<Built>& builtRequests() {
  using namespace services;
  // Built on the first call and kept until the program ends, so the returned reference stays valid
  // for both tests that loop over it.
  static const std::vector<Built> table = {
      {"version", [](const ServiceConfig& c) { return versionRequest(c); }},
      {"login", [](const ServiceConfig& c) { return loginRequest(c); }},
      {"type list", [](const ServiceConfig& c) { return typeListRequest(c); }},
      {"areas", [](const ServiceConfig& c) { return cityRequest(c); }},
      {"counts", [](const ServiceConfig& c) { return countRequest(c); }},
      {"nearby stores",
       [](const ServiceConfig& c) {
         return nearbyStoresRequest(c, NearbyQuery{"高雄市", 22.66, 120.3, {}, Sort::Rating});
       }},
      {"nearby stores, later page",
       [](const ServiceConfig& c) {
         // The token contains '+', '/' and '=', which have meanings of their own in a URL, so this
         // row covers more than a plain-letter token would.
         return nearbyStoresRequest(c, NearbyQuery{"高雄市", 22.66, 120.3, {}, {}}, "t+/=");
       }},
      {"area stores",
       [](const ServiceConfig& c) {
         return areaStoresRequest(c, AreaQuery{"高雄市", {}, {}});
       }},
      {"area stores of a town, later page",
       [](const ServiceConfig& c) {
         return areaStoresRequest(c, AreaQuery{"高雄市", "左營區", {"中式"}}, "t+/=");
       }},
      {"store search",
       [](const ServiceConfig& c) {
         return storeSearchRequest(c, SearchQuery{"素", 22.6, 120.3});
       }},
      {"favourites", [](const ServiceConfig& c) { return favouriteListRequest(c, "t"); }},
      {"user-added stores", [](const ServiceConfig& c) { return userAddedListRequest(c); }},
      {"store detail", [](const ServiceConfig& c) { return storeDetailRequest(c, "k01"); }},
      {"add favourite",
       [](const ServiceConfig& c) { return favouriteRequest(c, FavouriteChange::Add, "k01"); }},
      {"remove favourite",
       [](const ServiceConfig& c) { return favouriteRequest(c, FavouriteChange::Remove, "k01"); }},
      {"rating", [](const ServiceConfig& c) { return scoreRequest(c, "k01", 4); }},
      {"report",
       [](const ServiceConfig& c) { return reportRequest(c, "k01", ReportKind::Closed, ""); }},
      {"add store", [](const ServiceConfig& c) { return addStoreRequest(c, newStore()); }},
      {"new transfer code", [](const ServiceConfig& c) { return transferCodeRequest(c); }},
      {"use transfer code",
       [](const ServiceConfig& c) { return transferUseRequest(c, "ABCD2345"); }},
      {"activities", [](const ServiceConfig& c) { return activityListRequest(c); }},
      {"video search", [](const ServiceConfig& c) { return videoSearchRequest(c, "料理", "t"); }},
      {"activity image",
       [](const ServiceConfig& c) {
         return asGet(activityImageDownload(c, "poster.jpg", "/tmp"));
       }},
  };
  return table;
}

// The server's answer to a path it has no route for.
bool unknownRoute(const server::test::Reply& reply) {
  // A 405 counts as unknown too: the path may exist, but not for the method the app uses.
  if (reply.status == 405) return true;
  const auto body = reply.json();
  // The is_object() test must come before value(), which needs a JSON object. A 404 with another
  // msg comes from a route that was reached, so it returns false.
  return reply.status == 404 && body.is_object() && body.value("msg", "") == "no such endpoint";
}

// GoogleTest creates a new fixture for each test, so each one runs against its own server and
// config.
class AppRoutes : public ::testing::Test {
 protected:
  AppRoutes() {
    app::MyappSettings settings;
    settings.preUrl = origin + "/v1/";
    app::Myapp myapp;
    // The Myapp must be filled before serviceConfigOf reads it, since the config is derived from
    // it.
    app::fillMyapp(myapp, settings, "wire-device");
    config = app::serviceConfigOf(myapp);
  }

  server::test::TestServer server;
  // Must stay declared after server: members are initialised in declaration order, and this one
  // asks the server for its port. The constructor body then relies on both.
  std::string origin = "http://127.0.0.1:" + std::to_string(server.port());
  ServiceConfig config;
};

TEST_F(AppRoutes, EveryRequestTheAppBuildsReachesARouteOfTheServer) {
  for (const Built& built : builtRequests()) {
    SCOPED_TRACE(built.name);
    const engine::HttpRequest request = built.make(config);
    // The slash ends the port number, so port 8080 does not match an address on 80801. The substr
    // below relies on this prefix, hence an ASSERT, which ends the test at the first mismatch.
    ASSERT_TRUE(request.url.starts_with(origin + "/")) << request.url;
    std::map<std::string, std::string> headers(request.headers.begin(), request.headers.end());
    const bool post = request.method == engine::HttpMethod::Post;
    const auto reply = server::test::httpRequest(server.port(), post ? "POST" : "GET",
                                                 request.url.substr(origin.size()),
                                                 post ? request.body : "", headers);
    // Needed beside the next check, because unknownRoute returns false for status 0 and would let
    // it pass.
    EXPECT_NE(reply.status, 0) << request.url;
    EXPECT_FALSE(unknownRoute(reply))
        << request.url << " answered " << reply.status << " " << reply.body;
  }
}

// A path the server does not know answers the error the test above looks for.
TEST_F(AppRoutes, AnUnknownPathAnswersTheUnknownRouteError) {
  EXPECT_TRUE(unknownRoute(server.get("/v1/meal/test/nosuchlist?User=wire-device")));
  EXPECT_TRUE(unknownRoute(server.get("/v1/user/loginuser")));
}

// Every address of the configuration is used by a request of the table.
TEST_F(AppRoutes, TheTableCoversEveryBackendAddress) {
  using B = services::BackendEndpoints;
  // Pointers to members let one loop read every address from whichever config the fixture made.
  const std::vector<std::string B::*> fields = {
      &B::version,         &B::login,         &B::typeList,    &B::city,          &B::nearbyStores,
      &B::areaStores,      &B::searchStores,  &B::storeDetail, &B::favouriteList, &B::addFavourite,
      &B::removeFavourite, &B::score,         &B::report,      &B::addStore,      &B::userAddedList,
      &B::activityList,    &B::activityImage, &B::videoSearch, &B::count,         &B::transferNew,
      &B::transferUse};
  // Adding a string member changes the size and stops the build until both the list and the number
  // 21 are updated.
  static_assert(sizeof(B) == 21 * sizeof(std::string), "a new address needs a row above");
  std::vector<std::string> urls;
  for (const Built& built : builtRequests())
    urls.push_back(built.make(config).url);
  for (const auto field : fields) {
    // For an address such as "/v1/a?User=x" the part compared is "/v1/a"; with no '?', find gives
    // npos and the whole address is kept.
    const std::string& address = config.backend.*field;
    // Without the device id: the request may put a page token or a key before it.
    const std::string base = address.substr(0, address.find('?'));
    bool used = false;
    for (const std::string& url : urls)
      used = used || url.starts_with(base);
    EXPECT_TRUE(used) << address;
  }
}

}  // namespace
}  // namespace qinghe
