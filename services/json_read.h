#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

// Tolerant reading of JSON from outside. Nothing here throws: a missing key, a value of
// another kind or a malformed body gives the stated fallback.
namespace qinghe::services::json {

using Json = nlohmann::json;

// The parsed body, or nothing when it is not JSON.
std::optional<Json> parse(std::string_view body);

// The parsed body when it is a JSON object, else nothing.
std::optional<Json> parseObject(std::string_view body);

// The member `key` of object, or nullptr when object is not an object or lacks it.
const Json* member(const Json& object, std::string_view key);

// A text as it is; a number as its decimal text; anything else gives "".
std::string text(const Json& value);
std::string textAt(const Json& object, std::string_view key);

// A number, or a text holding only a decimal number (spaces around allowed); else nothing.
std::optional<double> number(const Json& value);
double numberAt(const Json& object, std::string_view key, double fallback = 0);

// A whole number: an integer, a number or numeric text with its fraction dropped; else
// nothing. Values beyond the 64-bit range give nothing.
std::optional<std::int64_t> whole(const Json& value);
std::int64_t wholeAt(const Json& object, std::string_view key, std::int64_t fallback = 0);

// A list of texts: the entries of a list that are texts or numbers, in order; a non-empty
// text alone counts as a list of one; anything else is an empty list.
std::vector<std::string> textList(const Json& value);
std::vector<std::string> textListAt(const Json& object, std::string_view key);

// The object entries of the list at key, in order; empty when it is absent or no list.
std::vector<const Json*> objectsAt(const Json& object, std::string_view key);

// Compact JSON text of value. Texts that are not valid UTF-8 have the bad bytes replaced,
// so this never throws.
std::string dump(const Json& value);

}  // namespace qinghe::services::json
