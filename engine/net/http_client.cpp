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

std::string urlForLog(std::string_view url) {
  return std::string(url.substr(0, url.find('?')));
}

namespace {

bool hasControlCharacter(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return u < 0x20 || u == 0x7f;
  });
}

}  // namespace

std::string requestProblem(std::string_view url, const HttpHeaders& headers) {
  if (url.empty() || hasControlCharacter(url)) return "invalid URL";
  for (const auto& [name, value] : headers) {
    if (name.empty() || name.find(':') != std::string::npos || hasControlCharacter(name) ||
        std::any_of(value.begin(), value.end(),
                    [](char c) { return c == '\r' || c == '\n' || c == '\0'; })) {
      return "invalid header field: " + name;
    }
  }
  return {};
}

}  // namespace engine
