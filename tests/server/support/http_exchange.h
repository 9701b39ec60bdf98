#pragma once

#include <boost/beast/http.hpp>

#include <map>
#include <string>

#include "support/test_server.h"

namespace qinghe::server::test {

// A test client's request: JSON when it is a POST, with `headers` over the defaults.
inline boost::beast::http::request<boost::beast::http::string_body> requestOf(
    const std::string& method, const std::string& target, const std::string& host,
    const std::string& body, const std::map<std::string, std::string>& headers) {
  namespace http = boost::beast::http;
  http::request<http::string_body> req{http::string_to_verb(method), target, 11};
  req.set(http::field::host, host);
  if (method == "POST") req.set(http::field::content_type, "application/json");
  for (const auto& [k, v] : headers)
    req.set(k, v);
  req.body() = body;
  req.prepare_payload();
  return req;
}

// What a test reads of an answer.
inline Reply replyOf(const boost::beast::http::response<boost::beast::http::string_body>& res) {
  Reply r;
  r.status = static_cast<int>(res.result_int());
  r.contentType = std::string(res[boost::beast::http::field::content_type]);
  r.body = res.body();
  for (const auto& field : res)
    r.headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
  return r;
}

}  // namespace qinghe::server::test
