#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace engine::json {

using Json = nlohmann::json;

// The parsed document, or nothing when text is not JSON. Never throws.
std::optional<Json> parse(std::string_view text);

// The member key of an object, or nullptr when value is not an object or has no such member.
const Json* find(const Json& value, std::string_view key);

// Tolerant reads: the fallback when the member is missing or of another type.
std::string getString(const Json& object, std::string_view key, std::string fallback = "");
double getNumber(const Json& object, std::string_view key, double fallback = 0);
// A whole number; a number with a fraction or out of range gives the fallback.
std::int64_t getInt(const Json& object, std::string_view key, std::int64_t fallback = 0);
bool getBool(const Json& object, std::string_view key, bool fallback = false);
// The member if it is an array, else an empty array.
const Json& getArray(const Json& object, std::string_view key);

// Compact text; invalid UTF-8 in strings is replaced instead of throwing.
std::string dump(const Json& value);

}  // namespace engine::json
