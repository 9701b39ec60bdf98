/*
 * Checks the JSON helpers, which are built to cope with bad data from outside. Parsing reports
 * failure as an empty optional, the typed getters return a fallback when a key is missing or has
 * the wrong type, and dump accepts broken text.
 */
#include "engine/json/json.h"

#include <gtest/gtest.h>

#include <string>

namespace engine::json {
namespace {

TEST(Json, ParseNeverThrowsOnBadInput) {
  for (const char* bad : {"", "{", "{\"a\":}", "nul", "[1,]", "\xff\xfe", "{} trailing"}) {
    EXPECT_EQ(parse(bad), std::nullopt) << bad;
  }
  // A bare value is a complete document; it need not be an object or array.
  EXPECT_EQ(parse("42")->get<int>(), 42);
}

TEST(Json, TolerantReadsFallBackOnMissingOrWrongTypes) {
  const Json doc =
      *parse(R"({"name":"青禾坊","sum":12,"lat":22.5,"big":1e30,"frac":1.5,"error":false,)"
             R"("result":[1,2],"nextPageToken":null})");
  EXPECT_EQ(getString(doc, "name"), "青禾坊");
  EXPECT_EQ(getString(doc, "sum", "x"), "x");
  EXPECT_EQ(getString(doc, "nextPageToken"), "");
  EXPECT_EQ(getInt(doc, "sum"), 12);
  // 1.5 is not whole and 1e30 does not fit an int, so both give the fallback instead of a
  // truncated number.
  EXPECT_EQ(getInt(doc, "frac", -1), -1);
  EXPECT_EQ(getInt(doc, "big", -1), -1);
  EXPECT_DOUBLE_EQ(getNumber(doc, "lat"), 22.5);
  EXPECT_FALSE(getBool(doc, "error", true));
  EXPECT_EQ(getArray(doc, "result").size(), 2u);
  EXPECT_TRUE(getArray(doc, "name").empty());
  const Json notObject = Json::array({1});
  EXPECT_EQ(getString(notObject, "name", "d"), "d");
  EXPECT_TRUE(getArray(notObject, "x").empty());
}

TEST(Json, DumpReplacesInvalidUtf8) {
  Json v = {{"a", std::string("ok\xff")}};
  // The byte 0xff is not valid UTF-8, and a strict dump would throw on it.
  EXPECT_NO_THROW(dump(v));
  EXPECT_EQ(dump(Json{{"device", "abc"}}), R"({"device":"abc"})");
}

}  // namespace
}  // namespace engine::json
