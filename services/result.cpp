/*
 * Turns an HTTP answer that a caller could not use into a Failure, and words a Failure as one
 * line. failureOf goes from the most specific cause to the least and stops at the first that fits,
 * so BadBody is left for an answer in 200-299 that is no refusal.
 */
#include "services/result.h"

#include "services/envelopes.h"
#include "services/json_read.h"

namespace qinghe::services {

std::string_view kindName(Failure::Kind kind) {
  switch (kind) {
    case Failure::Kind::Network:
      return "network";
    case Failure::Kind::HttpStatus:
      return "HTTP status";
    case Failure::Kind::Refused:
      return "refused";
    case Failure::Kind::BadBody:
      return "bad body";
  }
  return "unknown";
}

std::string Failure::describe() const {
  std::string out;
  // The status is already the name here, giving "HTTP 500"; other kinds add it in brackets unless
  // it is 0.
  if (kind == Kind::HttpStatus) {
    out = "HTTP " + std::to_string(status);
  } else {
    out = std::string(kindName(kind));
    if (status != 0) out += " (HTTP " + std::to_string(status) + ")";
  }
  if (!msg.empty()) out += ": " + msg;
  return out;
}

Failure failureOf(const engine::HttpResponse& response) {
  if (response.isError) {
    return {Failure::Kind::Network, response.status, response.errorMessage};
  }
  const auto answer = json::parseObject(response.body);
  // Tested before the status, so a 409 with a refusal envelope keeps the server's text.
  if (auto msg = answer ? refusalMsg(*answer) : std::nullopt) {
    return {Failure::Kind::Refused, response.status, std::move(*msg)};
  }
  if (response.status < 200 || response.status > 299) {
    return {Failure::Kind::HttpStatus, response.status, ""};
  }
  return {Failure::Kind::BadBody, response.status, ""};
}

}  // namespace qinghe::services
