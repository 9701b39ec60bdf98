/*
 * Reads and checks the fields of a JSON request body and the device id in the query. The body is
 * parsed once into `body_`, where the field readers look their values up, so readBody() has to
 * come before them. The first problem is recorded in `failure_`; from then on the readers return a
 * placeholder at once. A caller can thus read several fields in a row and check for failure once,
 * before using the values.
 */
#include "server/http/request_fields.h"

#include <charconv>
#include <cmath>
#include <optional>
#include <set>
#include <vector>

#include "server/geo/geo.h"
#include "server/text/text_fold.h"

namespace qinghe::server {

void RequestFields::refuse(std::string msg) {
  // Later refusals are ignored, so the recorded message names the first problem found.
  if (!failure_) failure_ = Failure{Failure::Kind::BadRequest, std::move(msg)};
}

void RequestFields::readBody() {
  if (failed()) return;
  const std::string& text = request_.body;
  if (!isValidUtf8(text)) return refuse("request body is not valid UTF-8");
  // One set of keys per open object (nullopt for an array), to find a key given twice.
  std::vector<std::optional<std::set<std::string>>> open;
  std::optional<std::string> repeated;
  auto j = nlohmann::json::parse(
      text,
      [&](int, nlohmann::json::parse_event_t event, nlohmann::json& parsed) {
        using Event = nlohmann::json::parse_event_t;
        // The parser itself accepts a repeated key silently, so keys are watched as they arrive.
        // In {"a":{"a":1},"a":2} the inner "a" goes into a set of its own; the second outer "a" is
        // the repeat.
        if (event == Event::object_start) {
          open.emplace_back(std::set<std::string>());
        } else if (event == Event::array_start) {
          open.emplace_back(std::nullopt);
        } else if (event == Event::object_end || event == Event::array_end) {
          if (!open.empty()) open.pop_back();
        } else if (event == Event::key && !open.empty() && open.back() && !repeated) {
          std::string key = parsed.get<std::string>();
          if (!open.back()->insert(key).second) repeated = std::move(key);
        }
        // Keeps what was parsed: the callback observes and filters nothing out.
        return true;
      },
      false);
  // With exceptions turned off in the call above, a syntax error arrives as a discarded value.
  if (j.is_discarded()) return refuse("request body is not valid JSON");
  if (!j.is_object()) return refuse("request body must be a JSON object");
  if (repeated) return refuse("field \"" + *repeated + "\" is given more than once");
  body_ = std::move(j);
}

std::string RequestFields::text(const char* field) {
  if (failed()) return {};
  auto it = body_.find(field);
  if (it == body_.end()) {
    refuse(std::string("missing field \"") + field + "\"");
    return {};
  }
  if (!it->is_string()) {
    refuse(std::string("field \"") + field + "\" must be a text");
    return {};
  }
  return it->get<std::string>();
}

std::optional<std::string> RequestFields::optionalText(const char* field) {
  if (failed()) return std::nullopt;
  auto it = body_.find(field);
  // An absent field and an explicit null both count as not given, without a refusal.
  if (it == body_.end() || it->is_null()) return std::nullopt;
  if (!it->is_string()) {
    refuse(std::string("field \"") + field + "\" must be a text");
    return std::nullopt;
  }
  return it->get<std::string>();
}

double RequestFields::degrees(const char* field, double limit) {
  if (failed()) return 0;
  auto it = body_.find(field);
  if (it == body_.end()) {
    refuse(std::string("missing field \"") + field + "\"");
    return 0;
  }
  std::optional<double> value;
  // A text goes through parseDegrees, a number is checked here; another type leaves `value` empty
  // and is refused below.
  if (it->is_string()) {
    value = parseDegrees(it->get<std::string>(), limit);
  } else if (it->is_number()) {
    double v = it->get<double>();
    if (std::isfinite(v) && std::fabs(v) <= limit) value = v;
  }
  if (!value) {
    refuse(std::string("field \"") + field + "\" must be decimal degrees within ±" +
           std::to_string(static_cast<int>(limit)));
    return 0;
  }
  return *value;
}

// Takes an integer, a float without a fraction or a text of digits: 5, 5.0 and "5" give 5, while
// 5.5 and "5 " are refused. `refusal`, when given, replaces both the missing-field and the range
// message. A failure returns `min`.
int RequestFields::wholeNumber(const char* field, int min, int max, const char* refusal) {
  if (failed()) return min;
  auto it = body_.find(field);
  std::optional<long long> value;
  if (it == body_.end()) {
    refuse(refusal ? std::string(refusal) : std::string("missing field \"") + field + "\"");
    return min;
  }
  if (it->is_number_integer()) {
    value = it->get<long long>();
  } else if (it->is_number_float()) {
    double v = it->get<double>();
    // The bound keeps the cast within long long; a float beyond its range would make the
    // conversion undefined.
    if (std::isfinite(v) && v == std::floor(v) && std::fabs(v) < 1e9)
      value = static_cast<long long>(v);
  } else if (it->is_string()) {
    const std::string s = it->get<std::string>();
    long long v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec == std::errc() && end == s.data() + s.size() && !s.empty()) value = v;
  }
  if (!value || *value < min || *value > max) {
    refuse(refusal ? std::string(refusal)
                   : std::string("field \"") + field + "\" must be a whole number from " +
                         std::to_string(min) + " to " + std::to_string(max));
    return min;
  }
  return static_cast<int>(*value);
}

bool isValidDeviceId(const std::string& id) {
  if (id.empty() || id.size() > 128) return false;
  for (char c : id) {
    // Bytes from 0x80 up are refused whether char is signed (negative, so below 0x20) or unsigned
    // (above 0x7e).
    if (c < 0x20 || c > 0x7e) return false;
  }
  return true;
}

std::string RequestFields::device() {
  if (failed()) return {};
  auto user = request_.queryValue("User");
  if (!user || user->empty()) {
    refuse("missing query value \"User\" (the device id)");
    return {};
  }
  if (!isValidDeviceId(*user)) {
    refuse("query value \"User\" must be printable ASCII of at most 128 bytes");
    return {};
  }
  return *user;
}

}  // namespace qinghe::server
