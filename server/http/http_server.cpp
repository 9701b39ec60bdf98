#include "server/http/http_server.h"

#include "server/http/body_file.h"
#include "server/http/problem_log.h"

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <deque>
#include <iterator>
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
// Each worker thread runs its own io_context; a connection lives on one of them, so its handlers
// never run concurrently and need no strand.
using Executor = net::io_context::executor_type;
using Stream = beast::basic_stream<tcp, Executor>;

namespace {

std::string utcNow() {
  auto now = std::chrono::system_clock::now();
  std::time_t t = std::chrono::system_clock::to_time_t(now);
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

// Writes the status line and header of `r` into `out` as Beast would for the same message, with
// Content-Length `length`: Server, Content-Type, the handler's fields, Connection, Content-Length.
void writeHead(std::string& out, const Response& r, std::size_t length, unsigned version,
               bool keepAlive) {
  const auto status = static_cast<http::status>(r.status);
  const auto reason = http::obsolete_reason(status);
  char line[32];
  std::snprintf(line, sizeof line, "HTTP/%u.%u %03d ", version / 10, version % 10, r.status);
  out.assign(line);
  out.append(reason.data(), reason.size());
  out.append("\r\nServer: qinghe-server\r\nContent-Type: ");
  out.append(r.contentType);
  out.append("\r\n");
  for (const auto& [name, value] : r.headers) {
    out.append(name);
    out.append(": ");
    out.append(value);
    out.append("\r\n");
  }
  if (version >= 11 && !keepAlive) out.append("Connection: close\r\n");
  if (version < 11 && keepAlive) out.append("Connection: keep-alive\r\n");
  std::snprintf(line, sizeof line, "Content-Length: %zu\r\n\r\n", length);
  out.append(line);
}

std::string trimmedLower(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
    text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
    text.remove_suffix(1);
  std::string out(text);
  for (char& c : out)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::string kib(std::size_t bytes) {
  return bytes % 1024 == 0 ? std::to_string(bytes / 1024) + " KiB"
                           : std::to_string(bytes) + " bytes";
}

// A refused connection may still send this much before it is closed.
constexpr std::size_t kDrainLimit = 1024 * 1024;
// A body is read at most this much at a time.
constexpr std::size_t kBodyPiece = 16 * 1024;

// What the answer to a request needs besides the handler's response.
struct Answer {
  std::chrono::steady_clock::time_point started;  // when the request was read whole
  unsigned version = 11;
  bool head = false;
  bool keepAlive = false;
};

}  // namespace

class HttpServer::Impl {
 public:
  Impl(ServerOptions o, HandlerFactory f) : options(std::move(o)), factory(std::move(f)) {}

  class Session;
  // A connection waiting on its client for a request: its header or its body.
  struct Waiting {
    Session* session;  // valid while listed: a session unlists itself before it ends
    std::weak_ptr<Session> weak;
    std::uint64_t phase;  // the session's waiting phase this entry stands for
    // By when the client must send more; the entry nearest it is closed first.
    std::chrono::steady_clock::time_point deadline;
  };

  // One worker thread and the connections it serves.
  struct Worker {
    net::io_context ioc{1};  // run by this worker's thread only
    Handler handler;  // made by this worker's thread before its loop runs; empty if it failed
    std::optional<net::executor_work_guard<Executor>> work;
    std::atomic<std::size_t> sessions{0};  // connections handed to this worker and not yet ended
    std::atomic<bool> answering{false};    // inside a handler
    std::thread thread;
  };

  // Threads that take the requests handed to them in turn, each answering with the handler it
  // made.
  struct Pool {
    using Job = std::function<void(const Handler&)>;
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<Job> jobs;          // under mutex
    bool closed;                   // under mutex: no job comes any more
    std::deque<Handler> handlers;  // one per thread, made and ended by its thread
    std::vector<std::thread> threads;

    Pool() : closed(false) {}

    void post(Job job) {
      {
        std::lock_guard lock(mutex);
        jobs.push_back(std::move(job));
      }
      wake.notify_one();
    }
    // The threads end once the jobs already posted are done.
    void close() {
      {
        std::lock_guard lock(mutex);
        closed = true;
      }
      wake.notify_all();
    }
    // Runs on a pool thread: the jobs with `handler`, until the pool is closed and empty.
    void run(const Handler& handler) {
      for (;;) {
        Job job;
        {
          std::unique_lock lock(mutex);
          wake.wait(lock, [this] { return closed || !jobs.empty(); });
          if (jobs.empty()) return;
          job = std::move(jobs.front());
          jobs.pop_front();
        }
        try {
          job(handler);
        } catch (const std::exception& e) {
          logProblem(Severity::Error, e.what());
        } catch (...) {
          logProblem(Severity::Error, "an exception that is not a std::exception");
        }
      }
    }
  };

  ServerOptions options;
  HandlerFactory factory;
  std::vector<std::unique_ptr<Worker>> workers;  // made by start()
  // The blocking threads; none when options.blocking is empty. The pool is closed once every
  // worker has ended, so that every request handed over is answered first.
  std::optional<Pool> blockingPool;
  // The side pool of options.side, the same way; none when options.side.picks is empty.
  std::optional<Pool> sidePool;
  std::atomic<std::size_t> sideInFlight{0};  // requests handed to the side pool, not yet answered
  std::size_t largestBody = 0;               // the largest body limit of any target
  // The acceptor and the signal set have their own thread, so a long handler on a worker never
  // holds up new connections.
  net::io_context acceptIoc{1};
  std::optional<net::executor_work_guard<Executor>> acceptWork;
  std::thread acceptThread;
  std::optional<tcp::acceptor> acceptor;
  std::optional<net::signal_set> signals;
  std::atomic<bool> stopping{false};
  std::atomic<std::size_t> connections{0};
  std::mutex sessionsMutex;
  std::list<std::weak_ptr<Session>> sessions;
  std::mutex clientsMutex;
  std::map<net::ip::address, std::size_t> clients;  // open connections per remote address
  std::mutex phaseMutex;
  std::list<Waiting> waiting;
  std::atomic<std::size_t> bodyBytes{0};  // reserved by the bodies kept in memory

  std::size_t waitingCap() const {
    return std::max<std::size_t>(1, options.maxConnections * 3 / 4);
  }
  // Reserves `bytes` of the body budget; false when they would pass it.
  bool reserveBody(std::size_t bytes) {
    std::size_t held = bodyBytes.load();
    do {
      if (bytes > options.bodyBudget || held > options.bodyBudget - bytes) return false;
    } while (!bodyBytes.compare_exchange_weak(held, held + bytes));
    return true;
  }
  void releaseBody(std::size_t bytes) { bodyBytes -= bytes; }
  bool admitClient(const net::ip::address& address);
  void releaseClient(const net::ip::address& address);
  void accept();
  void refuseAtAccept(net::basic_stream_socket<tcp, Executor>& socket, const char* msg);
  Worker& leastBusyWorker();
  void runLoop(net::io_context& ioc);
  void stopNow();
  void logLine(const std::string& method, const std::string& target, int status, double ms);
};

namespace {

// One line on stderr about a failure the server survived.
void logError(const char* what) {
  logProblem(Severity::Error, what);
}

}  // namespace

class HttpServer::Impl::Session : public std::enable_shared_from_this<Session> {
 public:
  Session(net::basic_stream_socket<tcp, Executor> socket, Impl& server, Worker& worker,
          net::ip::address client)
      : stream_(std::move(socket)),
        server_(server),
        worker_(worker),
        client_(std::move(client)),
        clientText_(client_.to_string()) {
    ++worker_.sessions;
    if (server_.options.observer) server_.options.observer->connectionOpened();
    beast::error_code ignored;
    stream_.socket().set_option(tcp::no_delay(true), ignored);
  }
  ~Session() {
    {
      std::lock_guard lock(server_.phaseMutex);
      if (listed_) server_.waiting.erase(entry_);
    }
    server_.releaseBody(reserved_);
    server_.releaseClient(client_);
    --worker_.sessions;
    --server_.connections;
    if (server_.options.observer) server_.options.observer->connectionClosed();
  }

  void run() {
    net::dispatch(stream_.get_executor(), [self = shared_from_this()] { self->read(); });
  }

  // Runs on the session's worker: unless a request is under way or the connection has not had
  // its first one yet, cuts the wait for the next one to ServerOptions::stopGrace (read() waits
  // again, that long).
  void stopIfIdle() {
    if (busy_ || readingBody_ || answers_ == 0 || (parser_ && parser_->got_some())) return;
    stream_.cancel();
  }

  // Runs on the session's worker: closes the connection while it still waits on its client in
  // phase `phase`, to make room for a newer one.
  void evict(std::uint64_t phase) {
    if (waiting_ && phase == phase_) close();
  }

  Executor executor() { return stream_.get_executor(); }

 private:
  void read() {
    parser_.emplace();
    // The largest limit of any target; onHeader checks the one of the request's target.
    bodyLimit_ = server_.options.bodyLimit;
    parser_->body_limit(server_.largestBody);
    parser_->header_limit(static_cast<std::uint32_t>(server_.options.headerLimit));
    const auto now = std::chrono::steady_clock::now();
    requestDeadline_ = now + server_.options.readTimeout;
    auto deadline = now + std::min(server_.options.headerTimeout, server_.options.readTimeout);
    // Between two requests a stop leaves the client a short time for its next one.
    if (server_.stopping && answers_ > 0)
      deadline = std::min(deadline, now + server_.options.stopGrace);
    enterWaiting(deadline);
    stream_.expires_at(deadline);
    http::async_read_header(stream_, buffer_, *parser_,
                            beast::bind_front_handler(&Session::onHeader, shared_from_this()));
  }

  void onHeader(beast::error_code ec, std::size_t) {
    if (!ec || ec == http::error::body_limit) bodyLimit_ = bodyLimitOf(parser_->get().target());
    if (ec) {
      leaveWaiting();
      if (ec == net::error::operation_aborted && server_.stopping && !parser_->got_some() &&
          stream_.socket().is_open())
        return read();
      return onReadError(ec);
    }
    const auto& header = parser_->get();
    if (header.count(http::field::transfer_encoding) > 0) {
      const std::string coding = trimmedLower(std::string(header[http::field::transfer_encoding]));
      if (coding == "chunked" && header.count(http::field::transfer_encoding) == 1) {
        return refuse(411, "chunked request bodies are not accepted; send Content-Length");
      }
      return refuse(501, "transfer coding \"" + coding +
                             "\" is not supported; send the body as it is with Content-Length");
    }
    const std::uint64_t length = parser_->content_length().value_or(0);
    if (length > bodyLimit_) return refuse(413, "request body larger than " + kib(bodyLimit_));
    request_ = headerRequest();
    if (length == 0) {
      leaveWaiting();
      return answer();
    }
    if (server_.options.beforeBody) {
      std::optional<Response> refusal;
      try {
        refusal = server_.options.beforeBody(request_);
      } catch (const std::exception& e) {
        logError(e.what());
        refusal = errorResponse(500, "internal error");
      }
      if (refusal) return refuse(std::move(*refusal), request_.method, request_.target);
    }
    const std::string_view target = request_.target;
    const bool toFile =
        std::any_of(server_.options.fileBodies.begin(), server_.options.fileBodies.end(),
                    [&](const std::string& prefix) { return target.starts_with(prefix); });
    if (toFile) {
      try {
        request_.bodyFile = BodyFile::create(server_.options.bodyFileDir.empty()
                                                 ? std::filesystem::temp_directory_path()
                                                 : server_.options.bodyFileDir);
      } catch (const std::exception& e) {
        logError(e.what());
        return refuse(503, "the server cannot take the body now; retry", "5");
      }
    } else {
      if (!server_.reserveBody(length))
        return refuse(503, "the server is busy receiving other bodies; retry", "1");
      reserved_ = length;
      request_.body.reserve(length);
    }
    bodyLength_ = length;
    bodyReceived_ = 0;
    bodyStart_ = lastPiece_ = std::chrono::steady_clock::now();
    readingBody_ = true;
    readBody();
  }

  // The request of the header just read, without its body.
  Request headerRequest() {
    const auto& header = parser_->get();
    const bool head = header.method() == http::verb::head;
    Request request = makeRequest(head ? std::string("GET") : std::string(header.method_string()),
                                  std::string(header.target()));
    request.headers.reserve(static_cast<std::size_t>(std::distance(header.begin(), header.end())));
    for (const auto& field : header) {
      const auto name = field.name_string();
      const auto value = field.value();
      request.headers.emplace_back(trimmedLower({name.data(), name.size()}),
                                   std::string(value.data(), value.size()));
    }
    request.remoteAddress = clientText_;
    return request;
  }

  // Takes the body bytes already received, then reads the next piece with its own deadline.
  void readBody() {
    const std::size_t buffered = std::min<std::size_t>(buffer_.size(), bodyLength_ - bodyReceived_);
    if (buffered > 0) {
      const auto* data = static_cast<const char*>(buffer_.data().data());
      if (request_.bodyFile) {
        if (!request_.bodyFile->append(data, buffered)) {
          logError("cannot write a request body to its temporary file");
          return refuse(503, "the server cannot take the body now; retry", "5");
        }
      } else {
        request_.body.append(data, buffered);
      }
      buffer_.consume(buffered);
      bodyReceived_ += buffered;
      lastPiece_ = std::chrono::steady_clock::now();
    }
    if (bodyReceived_ == bodyLength_) return onBody();
    moveDeadline(bodyDeadline(false));
    stream_.expires_at(bodyDeadline(true));
    const std::size_t piece = std::min<std::size_t>(kBodyPiece, bodyLength_ - bodyReceived_);
    stream_.async_read_some(buffer_.prepare(piece),
                            [self = shared_from_this()](beast::error_code ec, std::size_t n) {
                              if (ec) {
                                self->readingBody_ = false;
                                self->leaveWaiting();
                                return self->onReadError(ec);
                              }
                              self->buffer_.commit(n);
                              self->readBody();
                            });
  }

  // By when the next piece of the body must arrive: within bodyTimeout of the last one (unless
  // not `perPiece`), with the body so far at least minBodyRate a second after its first
  // bodyTimeout, within the request's deadline. Without `perPiece` it tells how far the body
  // lags behind the floor, which ranks it among the waiting connections.
  std::chrono::steady_clock::time_point bodyDeadline(bool perPiece) const {
    const auto& o = server_.options;
    auto deadline = requestDeadline_;
    if (perPiece || o.minBodyRate == 0) deadline = std::min(deadline, lastPiece_ + o.bodyTimeout);
    if (o.minBodyRate > 0) {
      const std::chrono::duration<double> earned(static_cast<double>(bodyReceived_) /
                                                 static_cast<double>(o.minBodyRate));
      deadline = std::min(
          deadline, bodyStart_ + o.bodyTimeout +
                        std::chrono::duration_cast<std::chrono::steady_clock::duration>(earned));
    }
    return deadline;
  }

  std::size_t bodyLimitOf(beast::string_view target) const {
    const std::string_view t(target.data(), target.size());
    for (const auto& [prefix, limit] : server_.options.largerBodies) {
      if (t.substr(0, prefix.size()) == prefix) return limit;
    }
    return server_.options.bodyLimit;
  }

  void onBody() {
    readingBody_ = false;
    leaveWaiting();
    if (request_.bodyFile && !request_.bodyFile->seal()) {
      logError("cannot map a request body's temporary file");
      return refuse(503, "the server cannot take the body now; retry", "5");
    }
    answer();
  }

  void onReadError(beast::error_code ec) {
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

  // Hands the request to the handler, here or on a blocking thread; whatever it throws becomes a
  // 500 and ends the connection.
  void answer() {
    busy_ = true;
    const auto& header = parser_->get();
    Answer a;
    a.started = std::chrono::steady_clock::now();
    a.head = header.method() == http::verb::head;
    a.version = header.version();
    a.keepAlive = header.keep_alive() && !server_.stopping;
    parser_.reset();
    Request request = std::move(request_);
    request_ = Request{};
    Response response;
    try {
      if (worker_.handler) {
        if (server_.sidePool && server_.options.side.picks(request)) {
          if (++server_.sideInFlight <= server_.options.side.inFlight)
            return handOver(*server_.sidePool, std::move(request), a, true);
          --server_.sideInFlight;
          response = server_.options.side.busy;
          return finish(request, std::move(response), a);
        }
        if (server_.blockingPool && server_.options.blocking(request))
          return handOver(*server_.blockingPool, std::move(request), a, false);
        worker_.answering = true;
        response = worker_.handler(request);
        worker_.answering = false;
      } else {
        response = errorResponse(503, "server not ready");
      }
    } catch (const std::exception& e) {
      worker_.answering = false;
      response = failed(e.what(), a);
    } catch (...) {
      worker_.answering = false;
      response = failed("an exception that is not a std::exception", a);
    }
    finish(request, std::move(response), a);
  }

  // Answers the request on a thread of `pool` (the blocking or the side one); the answer is
  // written back here. The connection reads nothing meanwhile, and its worker keeps running (the
  // guard) until the answer is back.
  void handOver(Pool& pool, Request&& request, Answer a, bool side) {
    HttpObserver* observer = side ? nullptr : server_.options.observer.get();
    if (observer) observer->queued();
    pool.post([self = shared_from_this(), guard = net::make_work_guard(executor()),
               request = std::move(request), a, side, observer](const Handler& handler) mutable {
      if (observer) observer->taken();
      Response response;
      try {
        response = handler ? handler(request) : errorResponse(503, "server not ready");
      } catch (const std::exception& e) {
        response = failed(e.what(), a);
      } catch (...) {
        response = failed("an exception that is not a std::exception", a);
      }
      if (side) --self->server_.sideInFlight;
      // The session moves on to its worker, so that it never ends on this thread.
      Session& session = *self;
      net::post(session.executor(), [self = std::move(self), request = std::move(request),
                                     response = std::move(response), a]() mutable {
        self->finish(request, std::move(response), a);
      });
    });
  }

  // Logs a handler's exception; its 500 answer ends the connection.
  static Response failed(const char* what, Answer& a) {
    logError(what);
    a.keepAlive = false;
    return errorResponse(500, "internal error");
  }

  void finish(const Request& request, Response&& response, const Answer& a) {
    server_.releaseBody(reserved_);
    reserved_ = 0;
    const auto took = std::chrono::steady_clock::now() - a.started;
    if (server_.options.log) {
      const double ms = std::chrono::duration<double, std::milli>(took).count();
      server_.logLine(a.head ? std::string("HEAD") : request.method, request.target,
                      response.status, ms);
    }
    if (server_.options.observer) {
      server_.options.observer->answered(
          {&request, a.head ? std::string_view("HEAD") : std::string_view(request.method),
           response.status, took, response.body.size(), clientText_});
    }
    // A stop() while the request was answered ends the connection after this answer.
    write(std::move(response), a.version, a.keepAlive && !server_.stopping, a.head, false);
  }

  // Answers a request that was not read whole, then lets the client finish sending before the
  // close, so the answer is not lost to a reset. `retryAfter`: seconds for a Retry-After field.
  void refuse(int status, const std::string& msg, const char* retryAfter = nullptr) {
    Response r = errorResponse(status, msg);
    if (retryAfter) r.headers.emplace_back("Retry-After", retryAfter);
    refuse(std::move(r), "-", "-");
  }
  void refuse(Response&& response, std::string method, std::string target) {
    busy_ = true;
    readingBody_ = false;
    leaveWaiting();
    parser_.reset();
    request_ = Request{};
    server_.releaseBody(reserved_);
    reserved_ = 0;
    server_.logLine(method, target, response.status, 0);
    if (server_.options.observer) {
      server_.options.observer->answered(
          {nullptr, method, response.status, {}, response.body.size(), clientText_});
    }
    write(std::move(response), 11, false, false, true);
  }

  // Sends the answer from buffers kept by the session, whose capacity the next answers reuse.
  // The answer to HEAD keeps the Content-Length of the body it leaves out.
  void write(Response&& response, unsigned version, bool keepAlive, bool head, bool drainAfter) {
    body_ = std::move(response.body);
    const auto status = static_cast<http::status>(response.status);
    const bool bodiless = http::to_status_class(status) == http::status_class::informational ||
                          status == http::status::no_content ||
                          status == http::status::not_modified;
    if (bodiless) body_.clear();
    writeHead(head_, response, body_.size(), version, keepAlive);
    if (head) body_.clear();
    stream_.expires_after(server_.options.readTimeout);
    const std::array<net::const_buffer, 2> buffers{net::buffer(head_), net::buffer(body_)};
    net::async_write(
        stream_, buffers,
        [self = shared_from_this(), keepAlive, drainAfter](beast::error_code ec, std::size_t) {
          self->busy_ = false;
          ++self->answers_;
          if (ec) return self->close();
          if (keepAlive) return self->read();
          if (drainAfter) return self->drainThenClose();
          self->close();
        });
  }

  void drainThenClose() {
    beast::error_code ec;
    stream_.socket().shutdown(tcp::socket::shutdown_send, ec);
    buffer_.consume(buffer_.size());
    stream_.expires_after(server_.options.headerTimeout);
    drainSome(0);
  }

  void drainSome(std::size_t drained) {
    stream_.async_read_some(buffer_.prepare(4096), [self = shared_from_this(), drained](
                                                       beast::error_code ec, std::size_t n) {
      self->buffer_.consume(self->buffer_.size());
      if (ec || drained + n > kDrainLimit) return self->close();
      self->drainSome(drained + n);
    });
  }

  void close() {
    beast::error_code ec;
    stream_.socket().shutdown(tcp::socket::shutdown_send, ec);
    stream_.socket().close(ec);
  }

  // Joins the connections waiting on their client, to send more by `deadline`; when they hold
  // their share of the slots, the one nearest its deadline (of those that came first, the
  // oldest) is closed.
  void enterWaiting(std::chrono::steady_clock::time_point deadline) {
    ++phase_;
    waiting_ = true;
    std::shared_ptr<Session> victim;
    std::uint64_t victimPhase = 0;
    {
      std::lock_guard lock(server_.phaseMutex);
      auto& waiting = server_.waiting;
      while (!waiting.empty() && waiting.size() >= server_.waitingCap()) {
        const auto nearest =
            std::min_element(waiting.begin(), waiting.end(),
                             [](const auto& a, const auto& b) { return a.deadline < b.deadline; });
        Waiting chosen = *nearest;
        chosen.session->listed_ = false;
        waiting.erase(nearest);
        victim = chosen.weak.lock();
        if (victim) {
          victimPhase = chosen.phase;
          break;
        }
      }
      entry_ = waiting.insert(waiting.end(), Waiting{this, weak_from_this(), phase_, deadline});
      listed_ = true;
    }
    if (victim) {
      net::post(victim->executor(), [victim, victimPhase] { victim->evict(victimPhase); });
    }
  }

  // The client has until `deadline` to send more.
  void moveDeadline(std::chrono::steady_clock::time_point deadline) {
    std::lock_guard lock(server_.phaseMutex);
    if (listed_) entry_->deadline = deadline;
  }

  void leaveWaiting() {
    waiting_ = false;
    std::lock_guard lock(server_.phaseMutex);
    if (listed_) server_.waiting.erase(entry_);
    listed_ = false;
  }

  Stream stream_;
  beast::flat_buffer buffer_;
  // Reads the header only; the body is read in pieces into request_.
  std::optional<http::request_parser<http::empty_body>> parser_;
  Request request_;   // the request being read
  std::string head_;  // the answer's status line and header while it is written
  std::string body_;  // the answer's body while it is written
  Impl& server_;
  Worker& worker_;
  const net::ip::address client_;
  const std::string clientText_;  // client_ as text, for the handler
  std::chrono::steady_clock::time_point requestDeadline_;
  std::size_t bodyLimit_ = 0;  // of the request being read
  std::size_t bodyLength_ = 0;
  std::size_t bodyReceived_ = 0;
  std::size_t reserved_ = 0;  // of the server's body budget, held until the answer is made
  std::chrono::steady_clock::time_point bodyStart_;
  std::chrono::steady_clock::time_point lastPiece_;  // when the last piece of the body came
  bool busy_ = false;
  bool readingBody_ = false;
  std::size_t answers_ = 0;  // answers written on this connection
  bool waiting_ = false;     // on the worker: waiting on the client for a request
  std::uint64_t phase_ = 0;  // on the worker: counts the waiting phases
  bool listed_ = false;      // under server_.phaseMutex: `entry_` is in server_.waiting
  std::list<Waiting>::iterator entry_;
};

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
  if (--it->second == 0) clients.erase(it);
}

// Writes a 503 JSON answer without waiting and closes the connection.
void HttpServer::Impl::refuseAtAccept(net::basic_stream_socket<tcp, Executor>& socket,
                                      const char* msg) {
  const Response r = errorResponse(503, msg);
  const std::string bytes = "HTTP/1.1 503 Service Unavailable\r\nContent-Type: " + r.contentType +
                            "\r\nContent-Length: " + std::to_string(r.body.size()) +
                            "\r\nConnection: close\r\n\r\n" + r.body;
  beast::error_code ignored;
  socket.non_blocking(true, ignored);
  net::write(socket, net::buffer(bytes), ignored);
  socket.shutdown(tcp::socket::shutdown_send, ignored);
  socket.close(ignored);
  logLine("-", "-", 503, 0);
  if (options.observer) options.observer->connectionRefused();
}

// The worker for a new connection: of those not inside a handler (else of all), the one with the
// fewest connections.
HttpServer::Impl::Worker& HttpServer::Impl::leastBusyWorker() {
  Worker* best = nullptr;
  for (const auto& w : workers) {
    if (!best || (best->answering && !w->answering) ||
        (best->answering == w->answering && w->sessions < best->sessions)) {
      best = w.get();
    }
  }
  return *best;
}

// Runs on the accept thread; the accepted socket belongs to the worker that will serve it.
void HttpServer::Impl::accept() {
  Worker& worker = leastBusyWorker();
  acceptor->async_accept(
      worker.ioc,
      [this, &worker](beast::error_code ec, net::basic_stream_socket<tcp, Executor> socket) {
        if (ec) {
          if (ec == net::error::operation_aborted || !acceptor->is_open()) return;
          return accept();
        }
        beast::error_code remoteError;
        const tcp::endpoint remote = socket.remote_endpoint(remoteError);
        if (++connections > options.maxConnections) {
          --connections;
          refuseAtAccept(socket, "too many connections; retry");
        } else if (remoteError || !admitClient(remote.address())) {
          --connections;
          refuseAtAccept(socket, "too many connections from this address; retry");
        } else {
          auto session =
              std::make_shared<Session>(std::move(socket), *this, worker, remote.address());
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

// Runs an event loop until it ends; an exception from a completion ends only the operation that
// threw it (and so at most its connection), never the loop.
void HttpServer::Impl::runLoop(net::io_context& ioc) {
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
  if (stopping.exchange(true)) return;
  net::post(acceptIoc, [this] {
    beast::error_code ec;
    if (acceptor) acceptor->close(ec);
    if (signals) signals->cancel(ec);
    {
      std::lock_guard lock(sessionsMutex);
      for (auto& weak : sessions) {
        if (auto s = weak.lock()) {
          net::post(s->executor(), [s] { s->stopIfIdle(); });
        }
      }
    }
    // Each worker lets go of its guard on its own thread, after the posts above.
    for (auto& w : workers)
      net::post(w->ioc, [&worker = *w] { worker.work.reset(); });
    acceptWork.reset();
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

HttpServer::~HttpServer() {
  stop();
  wait();
}

unsigned short HttpServer::start() {
  auto& s = *impl_;
  beast::error_code ec;
  auto address = net::ip::make_address(s.options.address, ec);
  if (ec) throw std::runtime_error("invalid address \"" + s.options.address + "\"");
  int count = s.options.threads > 0 ? s.options.threads
                                    : static_cast<int>(std::thread::hardware_concurrency());
  if (count <= 0) count = 1;
  for (int i = 0; i < count; ++i) {
    auto& worker = *s.workers.emplace_back(std::make_unique<Impl::Worker>());
    worker.work.emplace(worker.ioc.get_executor());
  }
  const int blockingCount = !s.options.blocking             ? 0
                            : s.options.blockingThreads > 0 ? s.options.blockingThreads
                                                            : count;
  if (blockingCount > 0) s.blockingPool.emplace();
  const int sideCount = s.options.side.picks ? std::max(1, s.options.side.threads) : 0;
  if (sideCount > 0) s.sidePool.emplace();
  s.largestBody = s.options.bodyLimit;
  for (const auto& larger : s.options.largerBodies)
    s.largestBody = std::max(s.largestBody, larger.second);
  s.acceptWork.emplace(s.acceptIoc.get_executor());
  tcp::endpoint endpoint{address, s.options.port};
  s.acceptor.emplace(s.acceptIoc);
  s.acceptor->open(endpoint.protocol(), ec);
  if (!ec) s.acceptor->set_option(net::socket_base::reuse_address(true), ec);
  if (!ec) s.acceptor->bind(endpoint, ec);
  if (!ec) s.acceptor->listen(net::socket_base::max_listen_connections, ec);
  if (ec) {
    throw std::runtime_error("cannot listen on " + s.options.address + ":" +
                             std::to_string(s.options.port) + ": " + ec.message());
  }
  const unsigned short port = s.acceptor->local_endpoint().port();
  if (s.options.handleSignals) {
    s.signals.emplace(s.acceptIoc, SIGINT, SIGTERM);
    s.signals->async_wait([this](beast::error_code e, int) {
      if (!e) impl_->stopNow();
    });
  }

  // Runs from here on, so that stop() reaches the workers even when one cannot start.
  s.acceptThread = std::thread([&s] { s.runLoop(s.acceptIoc); });
  std::mutex m;
  std::condition_variable cv;
  int ready = 0;
  std::string failure;
  // Makes this thread's handler into `handler`, then runs `loop` with it; the handler ends on
  // this thread once the loop has.
  auto run = [&](Handler& handler, const std::function<void(const Handler&)>& loop) {
    try {
      handler = impl_->factory();
    } catch (const std::exception& e) {
      std::lock_guard lock(m);
      failure = e.what();
    }
    {
      // Notified under the lock: start() may return, and end m and cv, once it is released.
      std::lock_guard lock(m);
      ++ready;
      cv.notify_all();
    }
    // A thread without a handler still runs its loop, so that stop() reaches every worker.
    loop(handler);
    handler = nullptr;
  };
  for (auto& w : s.workers) {
    w->thread = std::thread(run, std::ref(w->handler),
                            [impl = &s, &ioc = w->ioc](const Handler&) { impl->runLoop(ioc); });
  }
  for (auto* pool : {&s.blockingPool, &s.sidePool}) {
    if (!*pool) continue;
    const int threads = pool == &s.blockingPool ? blockingCount : sideCount;
    for (int i = 0; i < threads; ++i) {
      Handler& handler = (*pool)->handlers.emplace_back();
      (*pool)->threads.emplace_back(run, std::ref(handler),
                                    [&p = **pool](const Handler& h) { p.run(h); });
    }
  }
  std::unique_lock lock(m);
  cv.wait(lock, [&] { return ready == count + blockingCount + sideCount; });
  if (!failure.empty()) {
    lock.unlock();
    stop();
    wait();
    throw std::runtime_error("cannot start a worker: " + failure);
  }
  lock.unlock();
  // Connections are taken only once every worker has its handler.
  net::post(s.acceptIoc, [&s] { s.accept(); });
  return port;
}

void HttpServer::stop() {
  if (impl_) impl_->stopNow();
}

void HttpServer::wait() {
  for (auto& w : impl_->workers) {
    if (w->thread.joinable()) w->thread.join();
  }
  // No request is handed over any more: the blocking threads end once those under way are done.
  for (auto* pool : {&impl_->blockingPool, &impl_->sidePool}) {
    if (!*pool) continue;
    (*pool)->close();
    for (auto& t : (*pool)->threads) {
      if (t.joinable()) t.join();
    }
  }
  if (impl_->acceptThread.joinable()) impl_->acceptThread.join();
}

}  // namespace qinghe::server
