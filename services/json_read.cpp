/*
 * Reads loosely typed JSON through optionals and fallbacks. The readers by key look the key up
 * with member and hand the value found to the reader for a single value, so an absent key and a
 * value of the wrong kind end in the same result. Numeric texts pass through trimming and a finite
 * check before they count as numbers. Pointers that member and objectsAt return lead into the
 * caller's JSON and hold only while it lives unchanged.
 */
#include "services/json_read.h"

#include <cmath>

#include "engine/core/number_text.h"
#include "services/decimal_text.h"

namespace qinghe::services::json {

namespace {

std::string_view trimmed(std::string_view s) {
  while (!s.empty() &&
         (s.front() == ' ' || s.front() == '\t' || s.front() == '\n' || s.front() == '\r'))
    s.remove_prefix(1);
  while (!s.empty() &&
         (s.back() == ' ' || s.back() == '\t' || s.back() == '\n' || s.back() == '\r'))
    s.remove_suffix(1);
  return s;
}

std::optional<double> numberText(std::string_view s) {
  s = trimmed(s);
  // A leading plus is dropped before parsing, so "+5" reads as 5; a lone "+" leaves nothing and
  // fails the next test.
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  const auto value = engine::parseDouble(s);
  if (!value || !std::isfinite(*value)) return std::nullopt;
  return value;
}

std::optional<std::int64_t> wholeFromDouble(double d) {
  if (!std::isfinite(d)) return std::nullopt;
  // Rounds towards zero: 12.9 gives 12 and -2.7 gives -2.
  d = std::trunc(d);
  // 2^63 is exactly representable; anything at or past it does not fit.
  if (d >= 9223372036854775808.0 || d < -9223372036854775808.0) return std::nullopt;
  return static_cast<std::int64_t>(d);
}

}  // namespace

std::optional<Json> parse(std::string_view body) {
  // With exceptions off the library returns a discarded value for malformed text, which the next
  // test turns into nothing.
  Json value = Json::parse(body.begin(), body.end(), nullptr, /*allow_exceptions=*/false);
  if (value.is_discarded()) return std::nullopt;
  return value;
}

std::optional<Json> parseObject(std::string_view body) {
  auto value = parse(body);
  if (!value || !value->is_object()) return std::nullopt;
  return value;
}

const Json* member(const Json& object, std::string_view key) {
  if (!object.is_object()) return nullptr;
  const auto it = object.find(std::string(key));
  return it == object.end() ? nullptr : &*it;
}

std::string text(const Json& value) {
  if (value.is_string()) return value.get_ref<const std::string&>();
  if (value.is_number_integer()) return std::to_string(value.get<std::int64_t>());
  if (value.is_number_unsigned()) return std::to_string(value.get<std::uint64_t>());
  if (value.is_number_float()) return decimalText(value.get<double>());
  return {};
}

std::string textAt(const Json& object, std::string_view key) {
  const Json* v = member(object, key);
  return v ? text(*v) : std::string{};
}

std::optional<double> number(const Json& value) {
  if (value.is_number()) {
    const double d = value.get<double>();
    if (std::isfinite(d)) return d;
    return std::nullopt;
  }
  if (value.is_string()) return numberText(value.get_ref<const std::string&>());
  return std::nullopt;
}

double numberAt(const Json& object, std::string_view key, double fallback) {
  const Json* v = member(object, key);
  if (!v) return fallback;
  return number(*v).value_or(fallback);
}

std::optional<std::int64_t> whole(const Json& value) {
  if (value.is_number_integer()) return value.get<std::int64_t>();
  if (value.is_number_unsigned()) {
    const auto u = value.get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(INT64_MAX)) return std::nullopt;
    return static_cast<std::int64_t>(u);
  }
  if (value.is_number_float() || value.is_string()) {
    const auto d = number(value);
    if (!d) return std::nullopt;
    // A text goes through double too: " 12.9 " becomes 12.9, then 12. Whole numbers in texts are
    // exact up to 2^53.
    return wholeFromDouble(*d);
  }
  return std::nullopt;
}

std::int64_t wholeAt(const Json& object, std::string_view key, std::int64_t fallback) {
  const Json* v = member(object, key);
  if (!v) return fallback;
  return whole(*v).value_or(fallback);
}

std::vector<std::string> textList(const Json& value) {
  std::vector<std::string> out;
  if (value.is_array()) {
    for (const Json& entry : value) {
      // Other kinds are kept out here because text would turn them into "" and add empty entries
      // to the list.
      if (entry.is_string() || entry.is_number()) out.push_back(text(entry));
    }
  } else if (value.is_string() && !value.get_ref<const std::string&>().empty()) {
    // A bare text is wrapped, so "a" and ["a"] give the same list.
    out.push_back(value.get<std::string>());
  }
  return out;
}

std::vector<std::string> textListAt(const Json& object, std::string_view key) {
  const Json* v = member(object, key);
  return v ? textList(*v) : std::vector<std::string>{};
}

std::vector<const Json*> objectsAt(const Json& object, std::string_view key) {
  std::vector<const Json*> out;
  const Json* v = member(object, key);
  if (!v || !v->is_array()) return out;
  for (const Json& entry : *v) {
    if (entry.is_object()) out.push_back(&entry);
  }
  return out;
}

std::string dump(const Json& value) {
  // -1 keeps the text on one line. The default handler would throw on bad UTF-8, hence replace.
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace qinghe::services::json
