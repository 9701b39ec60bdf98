/*
 * Wraps nlohmann::json so that malformed or unexpected input gives an empty result or a fallback.
 * The typed getters look a member up through find() and check its type before converting. Nothing
 * is coerced: the string "5" read with getInt() gives the fallback.
 */
#include "engine/json/json.h"

#include <cmath>
#include <limits>

namespace engine::json {

std::optional<Json> parse(std::string_view text) {
  // With exceptions off, a syntax error comes back as a discarded value.
  Json value = Json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
  if (value.is_discarded()) return std::nullopt;
  return value;
}

const Json* find(const Json& value, std::string_view key) {
  if (!value.is_object()) return nullptr;
  const auto it = value.find(key);
  // The pointer refers into value, so it must not outlive it.
  return it == value.end() ? nullptr : &*it;
}

std::string getString(const Json& object, std::string_view key, std::string fallback) {
  const Json* v = find(object, key);
  return v != nullptr && v->is_string() ? v->get<std::string>() : fallback;
}

double getNumber(const Json& object, std::string_view key, double fallback) {
  const Json* v = find(object, key);
  return v != nullptr && v->is_number() ? v->get<double>() : fallback;
}

std::int64_t getInt(const Json& object, std::string_view key, std::int64_t fallback) {
  const Json* v = find(object, key);
  if (v == nullptr) return fallback;
  if (v->is_number_integer()) {
    // A cast would turn 9223372036854775808 negative, so unsigned values above the signed maximum
    // are refused.
    if (v->is_number_unsigned() &&
        v->get<std::uint64_t>() >
            static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
      return fallback;
    }
    return v->get<std::int64_t>();
  }
  if (v->is_number_float()) {
    const double d = v->get<double>();
    // 3.0 gives 3 and 3.5 the fallback. The limit lies just under 2^63, about 9.22e18, which keeps
    // the cast in range.
    if (std::isfinite(d) && d == std::floor(d) && std::abs(d) < 9.2e18) {
      return static_cast<std::int64_t>(d);
    }
  }
  return fallback;
}

bool getBool(const Json& object, std::string_view key, bool fallback) {
  const Json* v = find(object, key);
  return v != nullptr && v->is_boolean() ? v->get<bool>() : fallback;
}

const Json& getArray(const Json& object, std::string_view key) {
  // Static, so the returned reference stays valid after the call.
  static const Json kEmpty = Json::array();
  const Json* v = find(object, key);
  return v != nullptr && v->is_array() ? *v : kEmpty;
}

std::string dump(const Json& value) {
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace engine::json
