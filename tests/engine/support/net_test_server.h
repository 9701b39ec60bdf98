#pragma once

#include <atomic>
#include <cstddef>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace engine::test {

// A request as the test server received it.
struct ReceivedRequest {
  std::string method{};
  std::string target{};
  std::vector<std::pair<std::string, std::string>> headers{};
  std::string body{};
  // The value of the first header called name (any case), or "".
  std::string header(std::string_view name) const;
};

enum class Behaviour {
  Reply,        // status, headers and body at once
  Hang,         // reads the request and never answers
  Slow,         // the body in chunks of chunkBytes, chunkDelayMs apart
  DropMidBody,  // announces the whole body, sends dropAfterBytes of it, closes
};

struct Route {
  Behaviour behaviour = Behaviour::Reply;
  int status = 200;
  std::string body{};
  std::vector<std::pair<std::string, std::string>> headers{};
  std::size_t chunkBytes = 1024;
  int chunkDelayMs = 0;
  std::size_t dropAfterBytes = 0;
};

// A tiny HTTP/1.1 server on 127.0.0.1 and a free port, one thread per connection. Unknown paths
// get 404. Every connection is closed after one answer.
class NetTestServer {
 public:
  NetTestServer();
  ~NetTestServer();
  NetTestServer(const NetTestServer&) = delete;
  NetTestServer& operator=(const NetTestServer&) = delete;

  // Routes match the request target without its query.
  void route(std::string path, Route route);
  int port() const { return port_; }
  std::string url(std::string_view pathAndQuery) const;
  std::vector<ReceivedRequest> received() const;
  // A port on 127.0.0.1 that nothing listens on.
  static int refusedPort();

 private:
  void acceptLoop();
  void serve(int fd);
  // Sleeps up to ms; returns false when the server is stopping.
  bool pause(int ms) const;

  int listenFd_ = -1;
  int stopPipe_[2] = {-1, -1};
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  mutable std::mutex mutex_;
  std::map<std::string, Route> routes_;
  std::vector<ReceivedRequest> received_;
  std::vector<std::thread> connections_;
  std::thread acceptThread_;
};

}  // namespace engine::test
