/*
 * Turns the HTTP enums into fixed text and looks up header fields by name without regard to case.
 */
#include "engine/net/http_client.h"

#include <algorithm>
#include <cctype>

namespace engine {

std::string_view methodName(HttpMethod method) {
  return method == HttpMethod::Post ? "POST" : "GET";
}

std::string_view phaseName(DownloadPhase phase) {
  switch (phase) {
    case DownloadPhase::Began:
      return "began";
    case DownloadPhase::Progress:
      return "progress";
    case DownloadPhase::Ended:
      return "ended";
  }
  return "ended";
}

std::optional<std::string> headerValue(const HttpHeaders& headers, std::string_view name) {
  const auto sameName = [name](const std::string& candidate) {
    // The four-iterator form also compares lengths, so "Accept" does not match "Accept-Language".
    // tolower() needs unsigned char values, as a negative char may lie outside its range.
    return std::equal(
        candidate.begin(), candidate.end(), name.begin(), name.end(),
        [](unsigned char a, unsigned char b) { return std::tolower(a) == std::tolower(b); });
  };
  for (const auto& [key, value] : headers) {
    if (sameName(key)) return value;
  }
  return std::nullopt;
}

}  // namespace engine
