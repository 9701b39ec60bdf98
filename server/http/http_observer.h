#pragma once

#include <chrono>
#include <cstddef>
#include <string_view>

#include "server/http/http_message.h"

namespace qinghe::server {

// One answer the server made.
struct Exchange {
  const Request* request = nullptr;  // none for a request refused before it was read whole
  std::string_view method;           // "HEAD" for a HEAD request, "-" when none was read
  int status = 0;
  std::chrono::steady_clock::duration took{};  // from the request read whole to its answer
  std::size_t bytes = 0;                       // of the answer's body
  std::string_view client;                     // the remote address
};

// Told what an HttpServer does. Called on the server's threads, possibly concurrently; must
// neither block nor throw.
class HttpObserver {
 public:
  virtual ~HttpObserver() = default;
  virtual void answered(const Exchange&) {}
  virtual void connectionOpened() {}
  virtual void connectionClosed() {}
  // Closed at once: too many connections in all or from its address.
  virtual void connectionRefused() {}
  // A request now waits for a blocking thread; taken: a blocking thread has taken it.
  virtual void queued() {}
  virtual void taken() {}
};

}  // namespace qinghe::server
