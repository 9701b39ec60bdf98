#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "support/test_server.h"

namespace qinghe::server::test {

// HTTP/1.1 over TLS to 127.0.0.1 with keep-alive, as a phone's browser reaches nginx; the
// certificate is not checked. One connection at a time, made again after it ends. Not for use
// from two threads at once.
class TlsClient {
 public:
  explicit TlsClient(unsigned short port);
  ~TlsClient();
  TlsClient(const TlsClient&) = delete;
  TlsClient& operator=(const TlsClient&) = delete;

  // The answer; nullopt when the connection failed or no answer came within 30 s (the
  // connection is then dropped).
  std::optional<Reply> request(const std::string& method, const std::string& target,
                               const std::string& body = {},
                               const std::map<std::string, std::string>& headers = {});

 private:
  struct Connection;
  unsigned short port_;
  std::unique_ptr<Connection> connection_;
};

}  // namespace qinghe::server::test
