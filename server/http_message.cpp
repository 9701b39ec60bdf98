/*
 * Turns a raw request target into a path and query pairs, builds JSON error answers and makes the
 * form of a target that is logged. makeRequest() cuts the target at its separators before
 * percentDecode() sees the pieces, so an encoded '&' or '=' stays part of a key or value.
 */
#include "server/http_message.h"

#include <nlohmann/json.hpp>

namespace qinghe::server {
namespace {

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

// The first match wins: with "a=1&a=2" the value of a is "1".
std::optional<std::string> Request::queryValue(std::string_view key) const {
  for (const auto& [k, v] : query) {
    if (k == key) return v;
  }
  return std::nullopt;
}

std::string percentDecode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // An escape needs two hex digits after the '%': "%41" gives 'A', while "%4" and "%zz" stay as
    // they are. A '+' is not turned into a space.
    if (text[i] == '%' && i + 2 < text.size()) {
      int hi = hexValue(text[i + 1]);
      int lo = hexValue(text[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
        continue;
      }
    }
    out.push_back(text[i]);
  }
  return out;
}

Request makeRequest(std::string method, std::string target, std::string body) {
  Request r;
  r.method = std::move(method);
  r.target = std::move(target);
  r.body = std::move(body);
  std::string_view t = r.target;
  const auto q = t.find('?');
  r.path = percentDecode(t.substr(0, q));
  if (q != std::string_view::npos) {
    std::string_view rest = t.substr(q + 1);
    while (!rest.empty()) {
      const auto amp = rest.find('&');
      std::string_view part = rest.substr(0, amp);
      if (!part.empty()) {
        const auto eq = part.find('=');
        if (eq == std::string_view::npos) {
          r.query.emplace_back(percentDecode(part), std::string());
        } else {
          r.query.emplace_back(percentDecode(part.substr(0, eq)),
                               percentDecode(part.substr(eq + 1)));
        }
      }
      if (amp == std::string_view::npos) break;
      rest.remove_prefix(amp + 1);
    }
  }
  return r;
}

Response errorResponse(int status, std::string_view msg) {
  Response r;
  r.status = status;
  // By default dump() throws on text that is not valid UTF-8, and msg can hold bytes the client
  // sent; they are replaced instead.
  r.body = nlohmann::json{{"error", true}, {"msg", std::string(msg)}}.dump(
      -1, ' ', false, nlohmann::json::error_handler_t::replace);
  return r;
}

// Keeps the path and the query names but drops what follows each '=': "/p?a=1&&b=2" becomes
// "/p?a&b".
std::string redactedTarget(std::string_view target) {
  const auto q = target.find('?');
  if (q == std::string_view::npos) return std::string(target);
  std::string out(target.substr(0, q + 1));
  std::string_view rest = target.substr(q + 1);
  bool first = true;
  while (!rest.empty()) {
    const auto amp = rest.find('&');
    std::string_view part = rest.substr(0, amp);
    const auto eq = part.find('=');
    if (!part.empty()) {
      if (!first) out.push_back('&');
      out.append(part.substr(0, eq));
      first = false;
    }
    if (amp == std::string_view::npos) break;
    rest.remove_prefix(amp + 1);
  }
  return out;
}

}  // namespace qinghe::server
