#include "server/http/request_fields.h"

#include <charconv>
#include <cmath>
#include <optional>
#include <set>
#include <vector>

#include "server/geo/geo.h"
#include "server/text/text_fold.h"

namespace qinghe::server {

nlohmann::json bodyObject(const Request& request) {
  if (!isValidUtf8(request.body)) throw BadRequest(400, "request body is not valid UTF-8");
  // One set of keys per open object (nullopt for an array), to find a key given twice.
  std::vector<std::optional<std::set<std::string>>> open;
  std::optional<std::string> repeated;
  auto j = nlohmann::json::parse(
      request.body,
      [&](int, nlohmann::json::parse_event_t event, nlohmann::json& parsed) {
        using Event = nlohmann::json::parse_event_t;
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
        return true;
      },
      false);
  if (j.is_discarded()) throw BadRequest(400, "request body is not valid JSON");
  if (!j.is_object()) throw BadRequest(400, "request body must be a JSON object");
  if (repeated) throw BadRequest(400, "field \"" + *repeated + "\" is given more than once");
  return j;
}

std::string requiredText(const nlohmann::json& body, const char* field) {
  auto it = body.find(field);
  if (it == body.end()) throw BadRequest(400, std::string("missing field \"") + field + "\"");
  if (!it->is_string())
    throw BadRequest(400, std::string("field \"") + field + "\" must be a text");
  return it->get<std::string>();
}

std::optional<std::string> optionalText(const nlohmann::json& body, const char* field) {
  auto it = body.find(field);
  if (it == body.end() || it->is_null()) return std::nullopt;
  if (!it->is_string())
    throw BadRequest(400, std::string("field \"") + field + "\" must be a text");
  return it->get<std::string>();
}

double requiredDegrees(const nlohmann::json& body, const char* field, double limit) {
  auto it = body.find(field);
  if (it == body.end()) throw BadRequest(400, std::string("missing field \"") + field + "\"");
  std::optional<double> value;
  if (it->is_string()) {
    value = parseDegrees(it->get<std::string>(), limit);
  } else if (it->is_number()) {
    double v = it->get<double>();
    if (std::isfinite(v) && std::fabs(v) <= limit) value = v;
  }
  if (!value) {
    throw BadRequest(400, std::string("field \"") + field + "\" must be decimal degrees within ±" +
                              std::to_string(static_cast<int>(limit)));
  }
  return *value;
}

int requiredWholeNumber(const nlohmann::json& body, const char* field, int min, int max) {
  auto it = body.find(field);
  if (it == body.end()) throw BadRequest(400, std::string("missing field \"") + field + "\"");
  std::optional<long long> value;
  if (it->is_number_integer()) {
    value = it->get<long long>();
  } else if (it->is_number_float()) {
    double v = it->get<double>();
    if (std::isfinite(v) && v == std::floor(v) && std::fabs(v) < 1e9)
      value = static_cast<long long>(v);
  } else if (it->is_string()) {
    const std::string s = it->get<std::string>();
    long long v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec == std::errc() && end == s.data() + s.size() && !s.empty()) value = v;
  }
  if (!value || *value < min || *value > max) {
    throw BadRequest(400, std::string("field \"") + field + "\" must be a whole number from " +
                              std::to_string(min) + " to " + std::to_string(max));
  }
  return static_cast<int>(*value);
}

bool isValidDeviceId(const std::string& id) {
  if (id.empty() || id.size() > 128) return false;
  for (char c : id) {
    if (c < 0x20 || c > 0x7e) return false;
  }
  return true;
}

std::string requiredDevice(const Request& request) {
  auto user = request.queryValue("User");
  if (!user || user->empty()) throw BadRequest(400, "missing query value \"User\" (the device id)");
  if (!isValidDeviceId(*user)) {
    throw BadRequest(400, "query value \"User\" must be printable ASCII of at most 128 bytes");
  }
  return *user;
}

}  // namespace qinghe::server
