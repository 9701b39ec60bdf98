#include <gtest/gtest.h>

#include <string>

#include "server/http/request_fields.h"

namespace qinghe::server {
namespace {

// What a handler reads, in its order: the device, the body, then name, lat2 and star.
struct Read {
  std::string device;
  std::string name;
  double lat = 0;
  int star = 0;
};

Read readAll(RequestFields& in) {
  Read r;
  r.device = in.device();
  in.readBody();
  r.name = in.text("name");
  r.lat = in.degrees("lat2", 90);
  r.star = in.wholeNumber("star", 1, 5);
  return r;
}

// Of several bad fields the refusal names the first read, as a handler that stopped at it did.
TEST(RequestFields, TheFirstBadFieldReadIsTheRefusal) {
  struct Case {
    std::string target;
    std::string body;
    std::string msg;  // "" when nothing is refused
  } cases[] = {
      {"/x?User=d", R"({"name":"店","lat2":"22.5","star":3})", ""},
      {"/x", "not json", "missing query value \"User\" (the device id)"},
      {"/x?User=d", "not json", "request body is not valid JSON"},
      {"/x?User=d", "[1]", "request body must be a JSON object"},
      {"/x?User=d", R"({"name":"a","name":"b","lat2":"95"})",
       "field \"name\" is given more than once"},
      {"/x?User=d", R"({"lat2":"95","star":9})", "missing field \"name\""},
      {"/x?User=d", R"({"name":1,"star":9})", "field \"name\" must be a text"},
      {"/x?User=d", R"({"name":"店","lat2":"95","star":9})",
       "field \"lat2\" must be decimal degrees within ±90"},
      {"/x?User=d", R"({"name":"店","lat2":22.5,"star":2.5})",
       "field \"star\" must be a whole number from 1 to 5"},
      {"/x?User=d", R"({"name":"店","lat2":22.5})", "missing field \"star\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    const Request request = makeRequest("POST", c.target, c.body);
    RequestFields in(request);
    const Read r = readAll(in);
    if (c.msg.empty()) {
      ASSERT_FALSE(in.failed()) << in.failure().msg;
      EXPECT_EQ(r.device, "d");
      EXPECT_EQ(r.name, "店");
      EXPECT_EQ(r.lat, 22.5);
      EXPECT_EQ(r.star, 3);
      continue;
    }
    ASSERT_TRUE(in.failed());
    EXPECT_EQ(in.failure().kind, Failure::Kind::BadRequest);
    EXPECT_EQ(in.failure().msg, c.msg);
    // Later reads give empty values and refuse nothing more.
    EXPECT_EQ(in.text("name"), "");
    EXPECT_EQ(in.optionalText("name"), std::nullopt);
    in.refuse("later");
    EXPECT_EQ(in.failure().msg, c.msg);
  }
}

// A refusal of its own replaces the message of a bad whole number, missing or out of range.
TEST(RequestFields, AWholeNumberCanCarryItsOwnRefusal) {
  for (const char* body : {R"({})", R"({"types":4})", R"({"types":"x"})"}) {
    SCOPED_TRACE(body);
    const Request request = makeRequest("POST", "/x", body);
    RequestFields in(request);
    in.readBody();
    in.wholeNumber("types", 1, 3, "回報類型錯誤");
    ASSERT_TRUE(in.failed());
    EXPECT_EQ(in.failure().msg, "回報類型錯誤");
  }
}

}  // namespace
}  // namespace qinghe::server
