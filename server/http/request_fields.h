#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <stdexcept>
#include <string>

#include "server/http/http_message.h"

namespace qinghe::server {

// A request the handler refuses; becomes {"error": true, "msg": ...} with `status`.
class BadRequest : public std::runtime_error {
 public:
  BadRequest(int status, const std::string& msg) : std::runtime_error(msg), status_(status) {}
  int status() const { return status_; }

 private:
  int status_;
};

// The JSON object of a POST body; BadRequest(400) when it is not one.
nlohmann::json bodyObject(const Request& request);

// A text field; BadRequest(400) naming the field when absent or not a text.
std::string requiredText(const nlohmann::json& body, const char* field);
// A text field that may be absent (nullopt); BadRequest(400) when present but not a text.
std::optional<std::string> optionalText(const nlohmann::json& body, const char* field);
// Degrees sent as text (or as a JSON number); BadRequest(400) when absent or out of range.
double requiredDegrees(const nlohmann::json& body, const char* field, double limit);
// A whole number sent as a JSON number (or numeric text); BadRequest(400) when absent,
// fractional or outside [min, max].
int requiredWholeNumber(const nlohmann::json& body, const char* field, int min, int max);

// The device id from the `User` query value; BadRequest(400) when absent or not printable
// ASCII of 1 to 128 bytes.
std::string requiredDevice(const Request& request);
// True when `id` is a valid device id.
bool isValidDeviceId(const std::string& id);

}  // namespace qinghe::server
