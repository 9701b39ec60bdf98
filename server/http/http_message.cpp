/*
 * Builds requests from a raw target, looks up their fields, and makes error answers and loggable
 * forms of targets and client addresses. Decoding goes through one decode function, whose two
 * switches set how "+" and broken escapes are treated. Request targets are read leniently, so
 * makeRequest does not fail on a bad escape, while parseFormQuery is strict and reports it.
 * Queries are split before they are decoded, so an escaped "&" or "=" stays part of its name or
 * value.
 */
#include "server/http/http_message.h"

#include <nlohmann/json.hpp>

#include <cctype>

#include "server/http/body_file.h"

namespace qinghe::server {
namespace {

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Kept leaves the character as it stands. Only BadEscape::Refused can make decode return nullopt,
// which is what lets some callers below dereference the result unchecked.
enum class PlusSign { Kept, Space };
enum class BadEscape { Kept, Refused };

// Decodes %XX escapes (and "+" as a space when asked); nullopt at a malformed escape when such
// escapes are refused.
std::optional<std::string> decode(std::string_view text, PlusSign plus, BadEscape bad) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '+' && plus == PlusSign::Space) {
      out.push_back(' ');
      continue;
    }
    if (text[i] == '%') {
      // Both digits must lie inside the text, so a "%" among the last two characters is malformed.
      // "%E5" gives 14 * 16 + 5 = 229.
      const int hi = i + 2 < text.size() ? hexValue(text[i + 1]) : -1;
      const int lo = i + 2 < text.size() ? hexValue(text[i + 2]) : -1;
      if (hi >= 0 && lo >= 0) {
        out.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
        continue;
      }
      if (bad == BadEscape::Refused) return std::nullopt;
    }
    out.push_back(text[i]);
  }
  return out;
}

// Splits a query at "&" and each part at its first "=", decoding both sides; empty parts are
// skipped. nullopt when a side does not decode.
std::optional<std::vector<std::pair<std::string, std::string>>> splitQuery(std::string_view query,
                                                                           PlusSign plus,
                                                                           BadEscape bad) {
  std::vector<std::pair<std::string, std::string>> pairs;
  while (!query.empty()) {
    const auto amp = query.find('&');
    const std::string_view part = query.substr(0, amp);
    // Moves past this part before the empty check, so that "a=1&&b" goes on to "b" and yields
    // ("a", "1") and ("b", "").
    query = amp == std::string_view::npos ? std::string_view{} : query.substr(amp + 1);
    if (part.empty()) continue;
    const auto eq = part.find('=');
    auto key = decode(part.substr(0, eq), plus, bad);
    auto value =
        decode(eq == std::string_view::npos ? std::string_view{} : part.substr(eq + 1), plus, bad);
    if (!key || !value) return std::nullopt;
    pairs.emplace_back(std::move(*key), std::move(*value));
  }
  return pairs;
}

}  // namespace

std::optional<std::string> Request::queryValue(std::string_view key) const {
  // With a repeated key the first value wins.
  for (const auto& [k, v] : query) {
    if (k == key) return v;
  }
  return std::nullopt;
}

std::optional<std::string> Request::header(std::string_view name) const {
  for (const auto& [k, v] : headers) {
    if (k.size() != name.size()) continue;
    bool same = true;
    for (std::size_t i = 0; i < k.size() && same; ++i)
      same = k[i] == static_cast<char>(std::tolower(static_cast<unsigned char>(name[i])));
    if (same) return v;
  }
  return std::nullopt;
}

std::string_view Request::bodyText() const {
  // The view belongs to the request's body or its file and is valid only as long as that is.
  return bodyFile ? bodyFile->text() : std::string_view(body);
}

std::string percentDecode(std::string_view text) {
  return *decode(text, PlusSign::Kept, BadEscape::Kept);
}

std::optional<std::vector<std::pair<std::string, std::string>>> parseFormQuery(
    std::string_view query) {
  return splitQuery(query, PlusSign::Space, BadEscape::Refused);
}

Request makeRequest(std::string method, std::string target, std::string body) {
  Request r;
  r.method = std::move(method);
  r.target = std::move(target);
  r.body = std::move(body);
  // Views r.target, since the parameter has been moved from.
  std::string_view t = r.target;
  const auto q = t.find('?');
  r.path = percentDecode(t.substr(0, q));
  if (q != std::string_view::npos) {
    // "+" is kept, so a value such as "22.6+120.3" keeps its separator.
    r.query = *splitQuery(t.substr(q + 1), PlusSign::Kept, BadEscape::Kept);
  }
  return r;
}

Response errorResponse(int status, std::string_view msg) {
  Response r;
  r.status = status;
  // By default dump throws on text that is not UTF-8; here the bad bytes are replaced, so an error
  // answer can still be built from such a message.
  r.body = nlohmann::json{{"error", true}, {"msg", std::string(msg)}}.dump(
      -1, ' ', false, nlohmann::json::error_handler_t::replace);
  return r;
}

// Drops the values and keeps the names, still encoded: "/x?a=1&&b=2" becomes "/x?a&b". A part
// without "=" counts as a name and stays whole.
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

std::string clientAddress(const Request& request, bool behindProxy) {
  if (behindProxy) {
    if (auto forwarded = request.header("x-forwarded-for")) {
      std::string_view last = *forwarded;
      // A proxy appends the address it saw to the end of the list, while earlier entries may have
      // come with the request. Of "a, b" the result is "b".
      if (const auto comma = last.rfind(','); comma != std::string_view::npos)
        last.remove_prefix(comma + 1);
      while (!last.empty() && (last.front() == ' ' || last.front() == '\t'))
        last.remove_prefix(1);
      while (!last.empty() && (last.back() == ' ' || last.back() == '\t'))
        last.remove_suffix(1);
      if (!last.empty()) return std::string(last);
    }
  }
  // Also reached behind a proxy when the header is absent or its last entry is blank.
  return request.remoteAddress;
}

}  // namespace qinghe::server
