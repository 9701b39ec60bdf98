#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qinghe::server {

class BodyFile;

// A request as the handler sees it, independent of the HTTP library.
struct Request {
  std::string method;  // "GET", "POST", ...
  std::string target;  // as received: path and query string
  std::string path;    // percent-decoded path, without the query
  std::vector<std::pair<std::string, std::string>> query;  // percent-decoded; "+" stays "+"
  std::string body;                                        // empty when the body is in bodyFile
  // The body, when the server kept it in a temporary file (ServerOptions::fileBodies).
  std::shared_ptr<BodyFile> bodyFile;
  std::vector<std::pair<std::string, std::string>> headers;  // names in lower case, in order
  std::string remoteAddress;  // the peer's IP address as text; "" when unknown

  // The first value of `key` in the query, if any.
  std::optional<std::string> queryValue(std::string_view key) const;
  // The first value of the header `name` (any case), if any.
  std::optional<std::string> header(std::string_view name) const;
  // The body, wherever it is kept; valid while the request is.
  std::string_view bodyText() const;
};

struct Response {
  int status = 200;
  std::string contentType = "application/json; charset=utf-8";
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;  // further header fields
};

// Builds a request from the method, the raw target and the body. Malformed percent escapes are
// kept literally.
Request makeRequest(std::string method, std::string target, std::string body = {});

// Decodes %XX escapes; other bytes, "+" and malformed escapes are kept.
std::string percentDecode(std::string_view text);

// Splits a form-encoded query "a=1&b=%E5%8F%B0" into decoded pairs in order ("+" is a space; a
// key without "=" has an empty value). nullopt when a per-cent escape is not followed by two
// hexadecimal digits.
std::optional<std::vector<std::pair<std::string, std::string>>> parseFormQuery(
    std::string_view query);

// A JSON error answer {"error": true, "msg": msg}.
Response errorResponse(int status, std::string_view msg);

// The target with every query value removed (keys kept), for the request log.
std::string redactedTarget(std::string_view target);

// The client of `request`: behind a proxy the last X-Forwarded-For entry (the one the proxy
// added), else the peer's address. Any thread.
std::string clientAddress(const Request& request, bool behindProxy);

}  // namespace qinghe::server
