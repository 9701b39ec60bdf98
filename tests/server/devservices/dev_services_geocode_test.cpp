/*
 * Checks the geocode answers of handleDevService by calling it directly with request targets, so
 * no server or socket takes part. get() turns each response into a status and parsed JSON, and
 * layout() reduces the first result to (type, name) pairs. The tests compare those pairs by index,
 * so the order of the components is part of what they pin down, from house number up to country.
 * Positions, addresses, places without a match, malformed queries and foreign paths are covered in
 * turn.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "server/devservices/dev_services.h"

namespace qinghe::server::devservices {
namespace {

using nlohmann::json;

// A status of 0 with a null body means that the handler left the path alone, so no HTTP status
// exists.
struct Answer {
  int status;
  json body;
};

// EXPECT does not leave the function, and ASSERT cannot be used where a value is returned, so the
// empty optional needs its own return before it is dereferenced. With its last argument false,
// json::parse gives a discarded value for bad text instead of throwing.
Answer get(std::string_view target) {
  const auto response = handleDevService("GET", target);
  EXPECT_TRUE(response.has_value()) << target;
  if (!response) return {0, {}};
  EXPECT_TRUE(response->contentType.starts_with("application/json")) << target;
  return {response->status, json::parse(response->body, nullptr, false)};
}

// What the app's location service gathers from an answer: the first type of every component
// of the first result, in order.
std::vector<std::pair<std::string, std::string>> layout(const json& body) {
  std::vector<std::pair<std::string, std::string>> out;
  // The body is const, so operator[] adds nothing and a missing key is not reported as an error.
  // The answer must hold a result before layout() is called.
  for (const auto& c : body["results"][0]["address_components"]) {
    out.emplace_back(c["types"][0].get<std::string>(), c["long_name"].get<std::string>());
  }
  return out;
}

TEST(GeocodeStandIn, ReverseInASpecialMunicipalityNamesTheCityAtLevelOne) {
  const Answer a =
      get("/maps/api/geocode/json?latlng=22.666634,120.304028&language=zh_TW&sensor=true");
  ASSERT_EQ(a.status, 200);
  EXPECT_EQ(a.body["status"], "OK");
  const auto components = layout(a.body);
  // Stops the test here on a wrong count, as the lines below index up to 4.
  ASSERT_EQ(components.size(), 5u);
  EXPECT_EQ(components[0].first, "street_number");
  EXPECT_EQ(components[0].second.find_first_not_of("0123456789"), std::string::npos);
  EXPECT_EQ(components[1].first, "route");
  EXPECT_EQ(components[2],
            (std::pair<std::string, std::string>{"administrative_area_level_3", "左營區"}));
  EXPECT_EQ(components[3],
            (std::pair<std::string, std::string>{"administrative_area_level_1", "高雄市"}));
  EXPECT_EQ(components[4].first, "country");
  const auto& c0 = a.body["results"][0]["address_components"][0];
  EXPECT_TRUE(c0.contains("short_name"));
  // A reverse answer gives back the latitude that was asked for, not that of a town centre.
  EXPECT_DOUBLE_EQ(a.body["results"][0]["geometry"]["location"]["lat"].get<double>(), 22.666634);
}

// A county sits at index 3 like a special municipality, but as level 2 instead of level 1, so only
// the type tells them apart. The query also leaves out language and sensor.
TEST(GeocodeStandIn, ReverseInACountyNamesItAtLevelTwo) {
  const Answer a = get("/maps/api/geocode/json?latlng=22.7560,121.1440");
  ASSERT_EQ(a.body["status"], "OK");
  const auto components = layout(a.body);
  EXPECT_EQ(components[2],
            (std::pair<std::string, std::string>{"administrative_area_level_3", "台東市"}));
  EXPECT_EQ(components[3],
            (std::pair<std::string, std::string>{"administrative_area_level_2", "台東縣"}));
}

// Whole bodies are compared, so the house number and street must not change from call to call.
TEST(GeocodeStandIn, ReverseIsStableForOnePosition) {
  const auto first = get("/maps/api/geocode/json?latlng=25.033,121.565");
  const auto second = get("/maps/api/geocode/json?latlng=25.033,121.565");
  EXPECT_EQ(first.body, second.body);
}

// No match is a successful answer: 200 with empty results, even for 0,0, which is a valid
// position.
TEST(GeocodeStandIn, FarOutAtSeaHasZeroResults) {
  for (const char* target :
       {"/maps/api/geocode/json?latlng=21.0,124.0", "/maps/api/geocode/json?latlng=0,0"}) {
    const Answer a = get(target);
    EXPECT_EQ(a.status, 200) << target;
    EXPECT_EQ(a.body["status"], "ZERO_RESULTS") << target;
    EXPECT_TRUE(a.body["results"].empty()) << target;
  }
}

TEST(GeocodeStandIn, ForwardFindsTheTownOfAnAddress) {
  // 高雄市左營區中正路400號, encoded as the app's urlencode does.
  const Answer a =
      get("/maps/api/geocode/"
          "json?address=%E9%AB%98%E9%9B%84%E5%B8%82%E5%B7%A6%E7%87%9F%E5%8D%80%E4%B8%AD%E6%AD%A3%"
          "E8%B7%AF400%E8%99%9F&language=zh_TW&sensor=false");
  ASSERT_EQ(a.status, 200);
  ASSERT_EQ(a.body["status"], "OK");
  const auto& location = a.body["results"][0]["geometry"]["location"];
  // The position is only near the expected one: 0.01 degree of latitude is about 1.1 km.
  EXPECT_NEAR(location["lat"].get<double>(), 22.678, 0.01);
  EXPECT_NEAR(location["lng"].get<double>(), 120.295, 0.01);
  const auto components = layout(a.body);
  // The address runs from city to number and the components run the other way: 400 loses its 號 and
  // comes first, then 中正路, 左營區 and 高雄市.
  EXPECT_EQ(components[0], (std::pair<std::string, std::string>{"street_number", "400"}));
  EXPECT_EQ(components[1], (std::pair<std::string, std::string>{"route", "中正路"}));
  EXPECT_EQ(components[2].second, "左營區");
  EXPECT_EQ(components[3].second, "高雄市");
}

TEST(GeocodeStandIn, ForwardFoldsTaiAndFallsBackToTheCounty) {
  // 臺東縣 (variant spelling), no town.
  const Answer county = get("/maps/api/geocode/json?address=%E8%87%BA%E6%9D%B1%E7%B8%A3");
  ASSERT_EQ(county.body["status"], "OK");
  const auto components = layout(county.body);
  // With no number, street or town in the text, the county moves up to index 0. 臺 in the query
  // comes back as 台.
  EXPECT_EQ(components[0],
            (std::pair<std::string, std::string>{"administrative_area_level_2", "台東縣"}));

  // Text without any place name.
  const Answer nowhere = get("/maps/api/geocode/json?address=hello+world");
  EXPECT_EQ(nowhere.status, 200);
  EXPECT_EQ(nowhere.body["status"], "ZERO_RESULTS");
}

TEST(GeocodeStandIn, MalformedQueriesAreRefusedNotCrashed) {
  // In turn: no usable parameter, one number only, text that is no number or has a tail, latitude
  // 95 beyond 90, values that are not finite or overflow a double, broken percent escapes, an
  // empty address, and both kinds of query at once.
  const std::vector<std::string> targets = {
      "/maps/api/geocode/json",
      "/maps/api/geocode/json?",
      "/maps/api/geocode/json?latlng",
      "/maps/api/geocode/json?latlng=",
      "/maps/api/geocode/json?latlng=22.6",
      "/maps/api/geocode/json?latlng=abc,def",
      "/maps/api/geocode/json?latlng=22.6,120.3x",
      "/maps/api/geocode/json?latlng=95,120",
      "/maps/api/geocode/json?latlng=nan,inf",
      "/maps/api/geocode/json?latlng=1e999,1",
      "/maps/api/geocode/json?address=%",
      "/maps/api/geocode/json?address=%zz",
      "/maps/api/geocode/json?address=",
      "/maps/api/geocode/json?latlng=22.6,120.3&address=x",
      "/maps/api/geocode/json?&&=&latlng=%2",
  };
  for (const auto& target : targets) {
    const Answer a = get(target);
    EXPECT_EQ(a.status, 400) << target;
    EXPECT_EQ(a.body["status"], "INVALID_REQUEST") << target;
    EXPECT_TRUE(a.body["results"].is_array()) << target;
  }
  // 高雄市左營區 + an invalid byte + 路1號: the street is echoed with the byte replaced.
  const Answer odd = get(
      "/maps/api/geocode/json?address=%E9%AB%98%E9%9B%84%E5%B8%82%E5%B7%A6%E7%87%9F%E5%8D%80%FF%00"
      "%E8%B7%AF1%E8%99%9F");
  EXPECT_EQ(odd.status, 200);
  EXPECT_EQ(odd.body["status"], "OK");
  // A cut UTF-8 sequence decodes but names no place.
  EXPECT_EQ(get("/maps/api/geocode/json?address=%E9%AB%98%E9").body["status"], "ZERO_RESULTS");
}

// An empty optional means the path is not handled here, and a longer name such as jsonx does not
// match by its prefix. A known path with the wrong method does get an answer, 405.
TEST(DevServices, LeavesOtherPathsAlone) {
  EXPECT_FALSE(handleDevService("GET", "/v1/version").has_value());
  EXPECT_FALSE(handleDevService("GET", "/").has_value());
  EXPECT_FALSE(handleDevService("GET", "/maps/api/geocode/jsonx?latlng=1,2").has_value());
  const auto post = handleDevService("POST", "/maps/api/geocode/json?latlng=22.6,120.3");
  ASSERT_TRUE(post.has_value());
  EXPECT_EQ(post->status, 405);
}

}  // namespace
}  // namespace qinghe::server::devservices
