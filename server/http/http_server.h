#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "server/http/http_message.h"
#include "server/http/http_observer.h"

namespace qinghe::server {

struct ServerOptions {
  std::string address = "127.0.0.1";
  unsigned short port = 8818;  // 0: any free port
  int threads = 0;             // 0: the number of cores
  int blockingThreads = 0;     // threads for blocking requests; 0: as many as `threads`
  // Open connections at most; beyond that a 503 answer and close. Connections waiting on their
  // client for a request (its header or its body) hold at most three quarters of them: a new one
  // closes the one nearest its deadline (the one that has waited longest for its header, or
  // whose body lags furthest behind), so the rest stay free for requests that arrive whole.
  std::size_t maxConnections = 512;
  std::size_t maxConnectionsPerClient = 32;  // per remote address; beyond that a 503
  std::size_t bodyLimit = 64 * 1024;         // larger bodies get 413
  // Targets that start with one of these prefixes may send bodies up to its limit instead.
  std::vector<std::pair<std::string, std::size_t>> largerBodies;
  // Targets that start with one of these prefixes have their bodies kept in a temporary file in
  // `bodyFileDir` (the system's temporary folder when empty), handed over as Request::bodyFile.
  std::vector<std::string> fileBodies;
  std::filesystem::path bodyFileDir;
  // Bytes that the bodies kept in memory may hold together, counted by their Content-Length
  // from their header on; a body that would pass it gets 503 with Retry-After, unread.
  std::size_t bodyBudget = 64 * 1024 * 1024;
  std::size_t headerLimit = 8 * 1024;             // larger header blocks get 431
  std::chrono::milliseconds headerTimeout{5000};  // to send a request header (also idle time)
  std::chrono::milliseconds readTimeout{10000};   // to send a whole request; then cut off
  // Bodies are read in pieces: each must arrive within `bodyTimeout` of the one before, and the
  // body so far must keep up with `minBodyRate` bytes a second after its first `bodyTimeout`
  // (0: no such floor). A body that misses either is cut off.
  std::chrono::milliseconds bodyTimeout{5000};
  std::size_t minBodyRate = 1024;
  // After stop(), a connection between two requests waits at most this long for its next one,
  // which is answered with Connection: close, before it closes: a proxy that sends on it just
  // then gets its answer, and meanwhile finds new connections refused and moves on.
  std::chrono::milliseconds stopGrace{1000};
  bool log = true;            // one line per request on stderr
  bool handleSignals = true;  // SIGINT and SIGTERM stop the server
  // True for a request that may block (writes, waits on a lock, takes long): it is answered on
  // a blocking thread, so that the worker's other connections go on meanwhile. Called on a worker
  // thread, possibly concurrently; empty: nothing blocks, and there are no blocking threads.
  std::function<bool(const Request&)> blocking;
  // Requests that `picks` chooses (called on a worker thread, possibly concurrently) are answered
  // on a small pool of their own instead, never on a worker or blocking thread, so that however
  // many come they hold up nothing else. Beyond `inFlight` of them at once (waiting or being
  // answered) a further one is answered `busy` at once. Empty `picks`: no such pool.
  struct SidePool {
    std::function<bool(const Request&)> picks;
    int threads = 2;
    std::size_t inFlight = 16;
    Response busy = errorResponse(429, "too many requests of this kind at once; retry");
  };
  SidePool side;
  // Looks at a request whose header announces a body, before any of the body is read: an answer
  // refuses the request with it, the body is left unread and the connection closes after it.
  // `header` is the request without its body. Called on a worker thread, possibly concurrently;
  // it must not block. Empty: every body is read.
  std::function<std::optional<Response>(const Request& header)> beforeBody;
  // Told of every answer and connection; none when empty.
  std::shared_ptr<HttpObserver> observer;
};

// Answers one request; called on the worker or blocking thread that made it, so never
// concurrently for one handler. An exception it throws becomes a 500 answer and ends that
// connection only.
using Handler = std::function<Response(const Request&)>;
// Makes the handler of one thread; called once on each worker and each blocking thread as it
// starts, possibly concurrently.
using HandlerFactory = std::function<Handler()>;

// HTTP/1.1 server with keep-alive on a fixed pool of worker threads, each with its own event
// loop, and a pool of blocking threads for the requests `ServerOptions::blocking` picks. A
// connection reads its next request only once the previous answer is written, wherever it was
// made. Request bodies must come with
// Content-Length: a request with any Transfer-Encoding is refused (411 for chunked, else 501).
// A HEAD request is answered as the GET of its target would be, with the headers only.
class HttpServer {
 public:
  HttpServer(ServerOptions options, HandlerFactory factory);
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  // Binds and starts the worker and blocking threads; returns the bound port. Throws
  // std::runtime_error when the address cannot be bound or a thread cannot make its handler.
  unsigned short start();
  // Stops accepting, lets requests under way finish (blocking ones too), and closes idle
  // connections after ServerOptions::stopGrace: a request that reaches one before is still
  // answered, with Connection: close, and so is the first request of a connection accepted
  // before the stop. Any thread.
  void stop();
  // Blocks until every worker and blocking thread has ended (after stop() or a signal).
  void wait();

  class Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace qinghe::server
