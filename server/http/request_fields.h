#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

#include "server/base/result.h"
#include "server/http/http_message.h"

namespace qinghe::server {

// Reads the fields of one request and keeps the first refusal (Failure::Kind::BadRequest, its
// message naming the field). A read after a refusal gives an empty value and refuses nothing
// more, so the refusal names the first bad field in the order of the reads. Check failed()
// before acting on what was read.
class RequestFields {
 public:
  explicit RequestFields(const Request& request) : request_(request) {}

  // The device id from the `User` query value: printable ASCII of 1 to 128 bytes.
  std::string device();
  // Reads the body, which must be a JSON object in valid UTF-8 with no key given twice; the
  // field readers below read its fields.
  void readBody();
  // A text field that must be there.
  std::string text(const char* field);
  // A text field that may be absent or null (nullopt).
  std::optional<std::string> optionalText(const char* field);
  // Degrees sent as text (or as a JSON number) within ±limit.
  double degrees(const char* field, double limit);
  // A whole number sent as a JSON number (or numeric text) within [min, max]; refused with
  // `refusal` when given, else with a message naming the field and the bounds.
  int wholeNumber(const char* field, int min, int max, const char* refusal = nullptr);
  // Refuses the request with `msg`, unless it is refused already.
  void refuse(std::string msg);

  bool failed() const { return failure_.has_value(); }
  // The first refusal; only when failed().
  const Failure& failure() const { return *failure_; }

 private:
  const Request& request_;
  nlohmann::json body_ = nlohmann::json::object();
  std::optional<Failure> failure_;
};

// True when `id` is a valid device id.
bool isValidDeviceId(const std::string& id);

}  // namespace qinghe::server
