#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "server/http_message.h"

namespace qinghe::server {

struct ServerOptions {
  std::string address = "127.0.0.1";
  unsigned short port = 8818;  // 0: any free port
  int threads = 0;             // 0: the number of cores
  // Open connections at most; beyond that a 503 answer and close. Connections waiting for a
  // request header hold at most three quarters of them: a new one closes the one that has waited
  // longest, so the rest stay free for requests that arrive whole.
  std::size_t maxConnections = 512;
  std::size_t maxConnectionsPerClient = 32;  // per remote address; beyond that a 503
  std::size_t bodyLimit = 64 * 1024;         // larger bodies get 413
  // Targets that start with one of these prefixes may send bodies up to its limit instead.
  std::vector<std::pair<std::string, std::size_t>> largerBodies;
  std::size_t headerLimit = 8 * 1024;             // larger header blocks get 431
  std::chrono::milliseconds headerTimeout{5000};  // to send a request header (also idle time)
  std::chrono::milliseconds readTimeout{10000};   // to send a whole request; then cut off
  bool log = true;                                // one line per request on stderr
  bool handleSignals = true;                      // SIGINT and SIGTERM stop the server
};

// Answers one request; called on a worker thread, never concurrently for one handler. An
// exception it throws becomes a 500 answer and ends that connection only.
using Handler = std::function<Response(const Request&)>;
// Makes the handler of one worker thread; called once on each worker thread as it starts.
using HandlerFactory = std::function<Handler()>;

// HTTP/1.1 server with keep-alive on a fixed pool of threads. Request bodies must come with
// Content-Length: a request with any Transfer-Encoding is refused (411 for chunked, else 501).
// A HEAD request is answered as the GET of its target would be, with the headers only.
class HttpServer {
 public:
  HttpServer(ServerOptions options, HandlerFactory factory);
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  // Binds and starts the worker threads; returns the bound port. Throws std::runtime_error when
  // the address cannot be bound or a worker cannot make its handler.
  unsigned short start();
  // Stops accepting, lets requests under way finish, closes idle connections. Any thread.
  void stop();
  // Blocks until every worker thread has ended (after stop() or a signal).
  void wait();

  class Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace qinghe::server
