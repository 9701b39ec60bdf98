/*
 * Runs an HTTP server on one io_context shared by a fixed set of worker threads. start() binds,
 * begins accepting and starts the workers, each with a handler of its own; accept() counts a
 * connection in and gives it to a Session. A session loops through read(), onHeader(), onBody()
 * when there is a body, answer() and write(), on a strand so that its steps do not overlap. Its
 * pending operation holds a shared_ptr to it, so the session ends, and gives back its slots, once
 * nothing is pending. stopNow() ends accepting and closes idle sessions, after which the workers
 * run out of work and wait() can join them.
 */
#include "server/http_server.h"

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <list>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>
#include <vector>

namespace qinghe::server {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = net::ip::tcp;

namespace {

// The handler of the current worker thread, set around runWorker(). A session may be served by
// different workers over its life, so answer() looks it up here and does not store it.
thread_local Handler* tlsHandler = nullptr;

std::string utcNow() {
  auto now = std::chrono::system_clock::now();
  std::time_t t = std::chrono::system_clock::to_time_t(now);
  // Taken from the same `now` as the seconds, so the two parts agree; 7 ms is printed as ".007Z".
  auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[40];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &tm);
  char out[48];
  std::snprintf(out, sizeof out, "%s.%03dZ", buf, static_cast<int>(ms));
  return out;
}

// The answer as Beast sends it; the answer to HEAD keeps the Content-Length of the body it leaves
// out.
http::response<http::string_body> toBeast(const Response& r, unsigned version, bool keepAlive,
                                          bool head) {
  http::response<http::string_body> res{static_cast<http::status>(r.status), version};
  res.set(http::field::server, "qinghe-server");
  res.set(http::field::content_type, r.contentType);
  // insert() keeps fields of the same name side by side, where set() would replace the earlier
  // one.
  for (const auto& [name, value] : r.headers)
    res.insert(name, value);
  res.keep_alive(keepAlive);
  res.body() = r.body;
  // Sets Content-Length from the body, so it must run before the body is cleared for HEAD.
  res.prepare_payload();
  if (head) res.body().clear();
  return res;
}

std::string trimmedLower(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
    text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
    text.remove_suffix(1);
  std::string out(text);
  // std::tolower is undefined for negative values, which a plain char above 127 can have, hence
  // the cast to unsigned char.
  for (char& c : out)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// For messages: 65536 gives "64 KiB", 1500 gives "1500 bytes", so no limit is shown rounded.
std::string kib(std::size_t bytes) {
  return bytes % 1024 == 0 ? std::to_string(bytes / 1024) + " KiB"
                           : std::to_string(bytes) + " bytes";
}

// A refused connection may still send this much before it is closed.
constexpr std::size_t kDrainLimit = 1024 * 1024;

}  // namespace

// The state shared by the workers and sessions. The counters are atomic, and each of the three
// mutexes guards the container declared after it; sessions reach all of it by reference, so it
// must outlive them.
class HttpServer::Impl {
 public:
  Impl(ServerOptions o, HandlerFactory f) : options(std::move(o)), factory(std::move(f)) {}

  class Session;
  // A connection waiting for a request header, oldest first in `headerPhase`.
  struct Waiting {
    Session* session;  // valid while listed: a session unlists itself before it ends
    std::weak_ptr<Session> weak;
    std::uint64_t phase;  // the session's header phase this entry stands for
  };

  ServerOptions options;
  HandlerFactory factory;
  net::io_context ioc;  // run by every worker thread
  std::optional<tcp::acceptor> acceptor;
  std::optional<net::signal_set> signals;
  std::vector<std::thread> threads;
  std::atomic<bool> stopping{false};
  std::atomic<std::size_t> connections{0};
  std::mutex sessionsMutex;
  // Weak, so that the list does not keep ended sessions alive; accept() drops the expired entries.
  std::list<std::weak_ptr<Session>> sessions;
  std::mutex clientsMutex;
  std::map<net::ip::address, std::size_t> clients;  // open connections per remote address
  std::mutex phaseMutex;
  std::list<Waiting> headerPhase;
  // Keeps ioc.run() from returning for lack of work until stopNow() resets it.
  std::optional<net::executor_work_guard<net::io_context::executor_type>> work;

  // 512 connections give 384. The lower bound of 1 matters for a maximum of 1, where 3 / 4 would
  // come to 0.
  std::size_t headerPhaseCap() const {
    return std::max<std::size_t>(1, options.maxConnections * 3 / 4);
  }
  bool admitClient(const net::ip::address& address);
  void releaseClient(const net::ip::address& address);
  void accept();
  void refuseAtAccept(tcp::socket& socket, const char* msg);
  void runWorker();
  void stopNow();
  void logLine(const std::string& method, const std::string& target, int status, double ms);
};

namespace {

// One JSON line on stderr about a failure the server survived; not silenced by --quiet.
void logError(const char* what) {
  const std::string line = nlohmann::json{{"level", "error"}, {"exception", what}}.dump(
                               -1, ' ', false, nlohmann::json::error_handler_t::replace) +
                           "\n";
  // The whole line goes out in one fwrite, so that lines from several threads are not mixed.
  std::fwrite(line.data(), 1, line.size(), stderr);
}

}  // namespace

// One client connection, from its accept to its close. Apart from listed_ and waiting_, which
// other sessions' threads reach under phaseMutex, its members belong to its strand; other code
// must post to executor() to touch them.
class HttpServer::Impl::Session : public std::enable_shared_from_this<Session> {
 public:
  Session(tcp::socket socket, Impl& server, net::ip::address client)
      : stream_(std::move(socket)), server_(server), client_(std::move(client)) {}
  // Takes itself off the waiting list before its memory goes, which is what keeps Waiting::session
  // valid, then returns the two counts accept() took for it.
  ~Session() {
    {
      std::lock_guard lock(server_.phaseMutex);
      if (listed_) server_.headerPhase.erase(waiting_);
    }
    server_.releaseClient(client_);
    --server_.connections;
  }

  // The accept completion does not run on this session's strand, so the first read is moved there.
  void run() {
    net::dispatch(stream_.get_executor(), [self = shared_from_this()] { self->read(); });
  }

  // Runs on the session's strand: closes the connection unless a request is under way.
  void stopIfIdle() {
    // got_some() is true once a byte of the request has arrived. Such a session goes on; read()
    // closes it after the answer, when it sees `stopping`.
    if (busy_ || (parser_ && parser_->got_some())) return;
    beast::error_code ec;
    stream_.socket().shutdown(tcp::socket::shutdown_both, ec);
    stream_.socket().close(ec);
  }

  // Runs on the session's strand: closes the connection while it still waits in header phase
  // `phase`, to make room for a newer one.
  void evict(std::uint64_t phase) {
    // This runs some time after it was posted. The session may have received its header since and
    // be waiting for the next one; the phase numbers then differ and it stays open.
    if (inHeaderPhase_ && phase == phase_) close();
  }

  net::any_io_executor executor() { return stream_.get_executor(); }

 private:
  void read() {
    if (server_.stopping) return close();
    // A Beast parser reads a single message, so each request on the connection gets a new one.
    // Bytes already received beyond the last request stay in buffer_ and are read first.
    parser_.emplace();
    // The largest limit of any target; onHeader checks the one of the request's target.
    bodyLimit_ = server_.options.bodyLimit;
    std::size_t largest = bodyLimit_;
    for (const auto& larger : server_.options.largerBodies)
      largest = std::max(largest, larger.second);
    // The limit must be set before the header is read, when the target is still unknown, so the
    // parser gets the largest one.
    parser_->body_limit(largest);
    parser_->header_limit(static_cast<std::uint32_t>(server_.options.headerLimit));
    // One deadline for the whole request, fixed here and applied again for the body. With the
    // default 10 s, a header that arrives after 4 s leaves 6 s for the body.
    requestDeadline_ = std::chrono::steady_clock::now() + server_.options.readTimeout;
    enterHeaderPhase();
    stream_.expires_after(std::min(server_.options.headerTimeout, server_.options.readTimeout));
    http::async_read_header(stream_, buffer_, *parser_,
                            beast::bind_front_handler(&Session::onHeader, shared_from_this()));
  }

  void onHeader(beast::error_code ec, std::size_t) {
    leaveHeaderPhase();
    // The parser reports body_limit from the declared length after it has read the request line,
    // so the target is known in that case too and the 413 can name its own limit.
    if (!ec || ec == http::error::body_limit) bodyLimit_ = bodyLimitOf(parser_->get().target());
    if (ec) return onReadError(ec);
    const auto& header = parser_->get();
    if (header.count(http::field::transfer_encoding) > 0) {
      const std::string coding = trimmedLower(std::string(header[http::field::transfer_encoding]));
      if (coding == "chunked" && header.count(http::field::transfer_encoding) == 1) {
        return refuse(411, "chunked request bodies are not accepted; send Content-Length");
      }
      return refuse(501, "transfer coding \"" + coding +
                             "\" is not supported; send the body as it is with Content-Length");
    }
    // Catches what the parser's larger limit lets through: with 64 KiB by default and 1 MiB for
    // one prefix, a 200 KiB body for another target is refused here, before it is read.
    if (const auto length = parser_->content_length(); length && *length > bodyLimit_)
      return refuse(413, "request body larger than " + kib(bodyLimit_));
    // A request without a body is complete once its header is read.
    if (parser_->is_done()) return answer();
    stream_.expires_at(requestDeadline_);
    http::async_read(stream_, buffer_, *parser_,
                     beast::bind_front_handler(&Session::onBody, shared_from_this()));
  }

  // The first matching prefix wins, so a longer prefix must be listed before a shorter one that
  // also matches. The target is compared as sent, without percent decoding.
  std::size_t bodyLimitOf(beast::string_view target) const {
    const std::string_view t(target.data(), target.size());
    for (const auto& [prefix, limit] : server_.options.largerBodies) {
      if (t.substr(0, prefix.size()) == prefix) return limit;
    }
    return server_.options.bodyLimit;
  }

  void onBody(beast::error_code ec, std::size_t) {
    if (ec) return onReadError(ec);
    answer();
  }

  void onReadError(beast::error_code ec) {
    // The client has gone, the time is up or the operation was cancelled, so the connection is
    // closed without an answer.
    if (ec == http::error::end_of_stream || ec == net::error::operation_aborted ||
        ec == beast::error::timeout || ec == net::error::connection_reset ||
        ec == net::error::eof) {
      return close();
    }
    if (ec == http::error::body_limit) {
      return refuse(413, "request body larger than " + kib(bodyLimit_));
    }
    if (ec == http::error::header_limit) {
      return refuse(431, "request header block larger than " + kib(server_.options.headerLimit));
    }
    if (ec == http::error::bad_transfer_encoding) {
      return refuse(501, "transfer coding not supported; send the body with Content-Length");
    }
    refuse(400, "malformed HTTP request");
  }

  // Hands the request to the handler; whatever it throws becomes a 500 and ends the connection.
  void answer() {
    // Keeps stopIfIdle() from closing the connection while the parser is gone but the answer is
    // not yet written.
    busy_ = true;
    auto req = parser_->release();
    parser_.reset();
    const auto started = std::chrono::steady_clock::now();
    const bool head = req.method() == http::verb::head;
    std::string method(req.method_string());
    std::string target(req.target());
    // Once the server is stopping, the answer tells the client that the connection ends.
    bool keepAlive = req.keep_alive() && !server_.stopping;
    Response response;
    try {
      if (tlsHandler) {
        // Handlers see GET for HEAD; toBeast() leaves out the body later, and the log keeps the
        // method as sent. Only the body is moved out of req, as its fields are still read below.
        Request request = makeRequest(head ? "GET" : method, target, std::move(req.body()));
        for (const auto& field : req) {
          const auto name = field.name_string();
          const auto value = field.value();
          // Header names are stored in lower case, so a lookup must use lower case too.
          request.headers.emplace_back(trimmedLower({name.data(), name.size()}),
                                       std::string(value.data(), value.size()));
        }
        request.remoteAddress = client_.to_string();
        response = (*tlsHandler)(request);
      } else {
        response = errorResponse(503, "server not ready");
      }
    } catch (const std::exception& e) {
      logError(e.what());
      response = errorResponse(500, "internal error");
      keepAlive = false;
    } catch (...) {
      logError("an exception that is not a std::exception");
      response = errorResponse(500, "internal error");
      keepAlive = false;
    }
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started)
            .count();
    server_.logLine(method, target, response.status, ms);
    write(toBeast(response, req.version(), keepAlive, head), false);
  }

  // Answers a request that was not read whole, then lets the client finish sending before the
  // close, so the answer is not lost to a reset.
  void refuse(int status, const std::string& msg) {
    busy_ = true;
    parser_.reset();
    server_.logLine("-", "-", status, 0);
    // The request may not have been parsed, so its version is not relied on: the answer is
    // HTTP/1.1 and closes the connection.
    write(toBeast(errorResponse(status, msg), 11, false, false), true);
  }

  void write(http::response<http::string_body>&& res, bool drainAfter) {
    // async_write keeps a reference to the message, so the completion handler holds it until the
    // write is done.
    auto sp = std::make_shared<http::response<http::string_body>>(std::move(res));
    stream_.expires_after(server_.options.readTimeout);
    http::async_write(
        stream_, *sp,
        [self = shared_from_this(), sp, drainAfter](beast::error_code ec, std::size_t) {
          self->busy_ = false;
          if (ec && ec != http::error::end_of_stream) return self->close();
          if (sp->keep_alive()) return self->read();
          if (drainAfter) return self->drainThenClose();
          self->close();
        });
  }

  void drainThenClose() {
    beast::error_code ec;
    // Ends the sending side only: the client sees the answer is complete while its remaining bytes
    // can still be read.
    stream_.socket().shutdown(tcp::socket::shutdown_send, ec);
    buffer_.consume(buffer_.size());
    // Set once for the whole drain and not renewed by each read, so a client that sends slowly
    // cannot extend it.
    stream_.expires_after(server_.options.headerTimeout);
    drainSome(0);
  }

  void drainSome(std::size_t drained) {
    stream_.async_read_some(buffer_.prepare(4096), [self = shared_from_this(), drained](
                                                       beast::error_code ec, std::size_t n) {
      self->buffer_.consume(self->buffer_.size());
      // Ends at the client's end of stream, at the timeout or beyond kDrainLimit, whichever comes
      // first.
      if (ec || drained + n > kDrainLimit) return self->close();
      self->drainSome(drained + n);
    });
  }

  void close() {
    beast::error_code ec;
    stream_.socket().shutdown(tcp::socket::shutdown_send, ec);
    stream_.socket().close(ec);
  }

  // Joins the connections waiting for a header; when they hold their share of the slots, the one
  // that has waited longest is closed.
  void enterHeaderPhase() {
    // A new number for each wait makes evictions meant for an earlier one void.
    ++phase_;
    inHeaderPhase_ = true;
    // Declared outside the locked block on purpose: if this becomes the last reference, ~Session
    // runs when it is released, and that locks phaseMutex again.
    std::shared_ptr<Session> victim;
    std::uint64_t victimPhase = 0;
    {
      std::lock_guard lock(server_.phaseMutex);
      auto& waiting = server_.headerPhase;
      while (!waiting.empty() && waiting.size() >= server_.headerPhaseCap()) {
        Waiting oldest = waiting.front();
        // Tells the session that its entry is gone, so it does not erase an iterator that is no
        // longer valid. The pointer is still good even if the weak one has expired, since the
        // destructor needs phaseMutex first.
        oldest.session->listed_ = false;
        waiting.pop_front();
        victim = oldest.weak.lock();
        // One closed connection makes room for the one being added. An entry whose session is
        // already ending closes nothing, so the loop looks further if the list is still full.
        if (victim) {
          victimPhase = oldest.phase;
          break;
        }
      }
      // Iterators of a std::list stay valid while other entries come and go, so the session can
      // later remove itself without a search.
      waiting_ = waiting.insert(waiting.end(), Waiting{this, weak_from_this(), phase_});
      listed_ = true;
    }
    if (victim) {
      // The victim's socket belongs to its own strand, so it is closed from there.
      net::post(victim->executor(), [victim, victimPhase] { victim->evict(victimPhase); });
    }
  }

  void leaveHeaderPhase() {
    inHeaderPhase_ = false;
    std::lock_guard lock(server_.phaseMutex);
    // False when a newer connection has already taken the entry out; `waiting_` must not be used
    // then.
    if (listed_) server_.headerPhase.erase(waiting_);
    listed_ = false;
  }

  beast::tcp_stream stream_;
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::string_body>> parser_;
  Impl& server_;
  const net::ip::address client_;
  std::chrono::steady_clock::time_point requestDeadline_;
  std::size_t bodyLimit_ = 0;  // of the request being read
  bool busy_ = false;
  bool inHeaderPhase_ = false;  // on the strand
  std::uint64_t phase_ = 0;     // on the strand: counts the header phases
  bool listed_ = false;         // under server_.phaseMutex: `waiting_` is in headerPhase
  std::list<Waiting>::iterator waiting_;
};

// Counts the connection when it returns true, and each such count needs one releaseClient(), made
// by ~Session. With a limit of 32, the 33rd open connection from an address is turned away.
bool HttpServer::Impl::admitClient(const net::ip::address& address) {
  std::lock_guard lock(clientsMutex);
  auto it = clients.try_emplace(address, 0).first;
  if (it->second >= options.maxConnectionsPerClient) return false;
  ++it->second;
  return true;
}

void HttpServer::Impl::releaseClient(const net::ip::address& address) {
  std::lock_guard lock(clientsMutex);
  auto it = clients.find(address);
  if (it == clients.end()) return;
  // Dropping the entry at zero keeps the map from growing with each address that ever connected.
  if (--it->second == 0) clients.erase(it);
}

// Writes a 503 JSON answer without waiting and closes the connection.
void HttpServer::Impl::refuseAtAccept(tcp::socket& socket, const char* msg) {
  const Response r = errorResponse(503, msg);
  const std::string bytes = "HTTP/1.1 503 Service Unavailable\r\nContent-Type: " + r.contentType +
                            "\r\nContent-Length: " + std::to_string(r.body.size()) +
                            "\r\nConnection: close\r\n\r\n" + r.body;
  beast::error_code ignored;
  // The write is made directly on a worker thread; a client that does not read must not block it,
  // so what the socket will not take at once is dropped.
  socket.non_blocking(true, ignored);
  net::write(socket, net::buffer(bytes), ignored);
  socket.shutdown(tcp::socket::shutdown_send, ignored);
  socket.close(ignored);
  logLine("-", "-", 503, 0);
}

// One accept is pending at a time, and its completion starts the next. Each new socket gets a
// strand of its own, which its session then runs on.
void HttpServer::Impl::accept() {
  acceptor->async_accept(net::make_strand(ioc), [this](beast::error_code ec, tcp::socket socket) {
    if (ec) {
      // Closing the acceptor in stopNow() ends the chain here; after other errors accepting goes
      // on.
      if (ec == net::error::operation_aborted || !acceptor->is_open()) return;
      return accept();
    }
    beast::error_code remoteError;
    const tcp::endpoint remote = socket.remote_endpoint(remoteError);
    // Counts first and compares after, so two accepts cannot both take the last slot. Whoever is
    // refused gives the count back here; for an admitted connection ~Session does it.
    if (++connections > options.maxConnections) {
      --connections;
      refuseAtAccept(socket, "too many connections; retry");
    } else if (remoteError || !admitClient(remote.address())) {
      --connections;
      refuseAtAccept(socket, "too many connections from this address; retry");
    } else {
      auto session = std::make_shared<Session>(std::move(socket), *this, remote.address());
      {
        std::lock_guard lock(sessionsMutex);
        sessions.remove_if([](const auto& w) { return w.expired(); });
        sessions.push_back(session);
      }
      session->run();
    }
    accept();
  });
}

// Runs the event loop until it ends; an exception from a completion ends only the operation
// that threw it (and so at most its connection), never the loop.
void HttpServer::Impl::runWorker() {
  // After an exception run() may be called again without a restart, and the handlers still queued
  // go on. It returns normally when the work is used up.
  for (;;) {
    try {
      ioc.run();
      return;
    } catch (const std::exception& e) {
      logError(e.what());
    } catch (...) {
      logError("an exception that is not a std::exception");
    }
  }
}

void HttpServer::Impl::stopNow() {
  // The first call does the work; later ones, from a signal, stop() or the destructor, return at
  // once.
  if (stopping.exchange(true)) return;
  net::post(ioc, [this] {
    beast::error_code ec;
    if (acceptor) acceptor->close(ec);
    // A signal wait still pending would count as work and keep run() from returning.
    if (signals) signals->cancel(ec);
    std::lock_guard lock(sessionsMutex);
    for (auto& weak : sessions) {
      if (auto s = weak.lock()) {
        net::post(s->executor(), [s] { s->stopIfIdle(); });
      }
    }
    // From here run() returns as soon as the last session has finished.
    work.reset();
  });
}

void HttpServer::Impl::logLine(const std::string& method, const std::string& target, int status,
                               double ms) {
  if (!options.log) return;
  nlohmann::json line = {{"time", utcNow()},
                         {"method", method},
                         {"path", redactedTarget(target)},
                         {"status", status},
                         {"ms", std::round(ms * 1000) / 1000}};
  const std::string text =
      line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
  std::fwrite(text.data(), 1, text.size(), stderr);
}

HttpServer::HttpServer(ServerOptions options, HandlerFactory factory)
    : impl_(std::make_unique<Impl>(std::move(options), std::move(factory))) {}

// The workers use *impl_, so they must have ended before it is destroyed.
HttpServer::~HttpServer() {
  stop();
  wait();
}

unsigned short HttpServer::start() {
  auto& s = *impl_;
  beast::error_code ec;
  auto address = net::ip::make_address(s.options.address, ec);
  if (ec) throw std::runtime_error("invalid address \"" + s.options.address + "\"");
  tcp::endpoint endpoint{address, s.options.port};
  s.acceptor.emplace(s.ioc);
  s.acceptor->open(endpoint.protocol(), ec);
  // Each step runs only if those before it succeeded, so `ec` holds the first error for the
  // message below.
  if (!ec) s.acceptor->set_option(net::socket_base::reuse_address(true), ec);
  if (!ec) s.acceptor->bind(endpoint, ec);
  if (!ec) s.acceptor->listen(net::socket_base::max_listen_connections, ec);
  if (ec) {
    throw std::runtime_error("cannot listen on " + s.options.address + ":" +
                             std::to_string(s.options.port) + ": " + ec.message());
  }
  // Asked from the socket, because with port 0 the system picks one.
  const unsigned short port = s.acceptor->local_endpoint().port();
  if (s.options.handleSignals) {
    s.signals.emplace(s.ioc, SIGINT, SIGTERM);
    s.signals->async_wait([this](beast::error_code e, int) {
      if (!e) impl_->stopNow();
    });
  }
  s.work.emplace(s.ioc.get_executor());
  // Completions run once a worker enters the loop; until then, new connections wait in the listen
  // queue.
  s.accept();

  int count = s.options.threads > 0 ? s.options.threads
                                    : static_cast<int>(std::thread::hardware_concurrency());
  // hardware_concurrency() may return 0 when the number is not known.
  if (count <= 0) count = 1;
  std::mutex m;
  std::condition_variable cv;
  int ready = 0;
  std::string failure;
  for (int i = 0; i < count; ++i) {
    // The workers use m, cv, ready and failure by reference. That holds because start() stays
    // until each has counted itself ready, and none touches them afterwards.
    s.threads.emplace_back([&, this] {
      Handler handler;
      try {
        handler = impl_->factory();
      } catch (const std::exception& e) {
        std::lock_guard lock(m);
        failure = e.what();
      }
      {
        // Notified under the lock: start() may return, and end m and cv, once it is released.
        std::lock_guard lock(m);
        // Counted on failure too, or start() would wait forever.
        ++ready;
        cv.notify_all();
      }
      if (!handler) return;
      // `handler` lives on this thread's stack for as long as the loop runs, so the pointer stays
      // valid.
      tlsHandler = &handler;
      impl_->runWorker();
      tlsHandler = nullptr;
    });
  }
  std::unique_lock lock(m);
  cv.wait(lock, [&] { return ready == count; });
  // One failed worker fails the start: the others may already be in the loop, so they are stopped
  // and joined before the throw. If several fail, the message is that of the last.
  if (!failure.empty()) {
    lock.unlock();
    stop();
    wait();
    throw std::runtime_error("cannot start a worker: " + failure);
  }
  return port;
}

void HttpServer::stop() {
  if (impl_) impl_->stopNow();
}

// Must not be called from a worker thread, which cannot join itself. The list is cleared at the
// end, so a second call returns at once.
void HttpServer::wait() {
  for (auto& t : impl_->threads) {
    if (t.joinable()) t.join();
  }
  impl_->threads.clear();
}

}  // namespace qinghe::server
