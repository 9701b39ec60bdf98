#include "server/http_server.h"

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <list>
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

thread_local Handler* tlsHandler = nullptr;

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

http::response<http::string_body> toBeast(const Response& r, unsigned version, bool keepAlive) {
  http::response<http::string_body> res{static_cast<http::status>(r.status), version};
  res.set(http::field::server, "qinghe-server");
  res.set(http::field::content_type, r.contentType);
  res.keep_alive(keepAlive);
  res.body() = r.body;
  res.prepare_payload();
  return res;
}

}  // namespace

class HttpServer::Impl {
 public:
  Impl(ServerOptions o, HandlerFactory f) : options(std::move(o)), factory(std::move(f)) {}

  class Session;

  ServerOptions options;
  HandlerFactory factory;
  net::io_context ioc;  // run by every worker thread
  std::optional<tcp::acceptor> acceptor;
  std::optional<net::signal_set> signals;
  std::vector<std::thread> threads;
  std::atomic<bool> stopping{false};
  std::atomic<std::size_t> connections{0};
  std::mutex sessionsMutex;
  std::list<std::weak_ptr<Session>> sessions;
  std::optional<net::executor_work_guard<net::io_context::executor_type>> work;

  void accept();
  void stopNow();
  void logLine(const std::string& method, const std::string& target, int status, double ms);
};

class HttpServer::Impl::Session : public std::enable_shared_from_this<Session> {
 public:
  Session(tcp::socket socket, Impl& server) : stream_(std::move(socket)), server_(server) {}
  ~Session() { --server_.connections; }

  void run() {
    net::dispatch(stream_.get_executor(), [self = shared_from_this()] { self->read(); });
  }

  // Runs on the session's strand: closes the connection unless a request is under way.
  void stopIfIdle() {
    if (busy_ || (parser_ && parser_->got_some())) return;
    beast::error_code ec;
    stream_.socket().shutdown(tcp::socket::shutdown_both, ec);
    stream_.socket().close(ec);
  }

  net::any_io_executor executor() { return stream_.get_executor(); }

 private:
  void read() {
    if (server_.stopping) return close();
    parser_.emplace();
    parser_->body_limit(server_.options.bodyLimit);
    parser_->header_limit(static_cast<std::uint32_t>(server_.options.headerLimit));
    stream_.expires_after(server_.options.readTimeout);
    http::async_read(stream_, buffer_, *parser_,
                     beast::bind_front_handler(&Session::onRead, shared_from_this()));
  }

  void onRead(beast::error_code ec, std::size_t) {
    if (ec == http::error::end_of_stream || ec == net::error::operation_aborted ||
        ec == beast::error::timeout || ec == net::error::connection_reset ||
        ec == net::error::eof) {
      return close();
    }
    if (ec == http::error::body_limit) return refuse(413, "request body larger than 64 KiB");
    if (ec == http::error::header_limit)
      return refuse(431, "request header block larger than 8 KiB");
    if (ec) return refuse(400, "malformed HTTP request");
    busy_ = true;
    auto req = parser_->release();
    const auto started = std::chrono::steady_clock::now();
    std::string method(req.method_string());
    std::string target(req.target());
    Response response;
    if (tlsHandler) {
      response = (*tlsHandler)(makeRequest(method, target, std::move(req.body())));
    } else {
      response = errorResponse(503, "server not ready");
    }
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started)
            .count();
    server_.logLine(method, target, response.status, ms);
    write(toBeast(response, req.version(), req.keep_alive() && !server_.stopping));
  }

  void refuse(int status, const char* msg) {
    busy_ = true;
    server_.logLine("-", "-", status, 0);
    write(toBeast(errorResponse(status, msg), 11, false));
  }

  void write(http::response<http::string_body>&& res) {
    auto sp = std::make_shared<http::response<http::string_body>>(std::move(res));
    stream_.expires_after(server_.options.readTimeout);
    http::async_write(stream_, *sp,
                      [self = shared_from_this(), sp](beast::error_code ec, std::size_t) {
                        self->busy_ = false;
                        if (ec || !sp->keep_alive()) return self->close();
                        self->read();
                      });
  }

  void close() {
    beast::error_code ec;
    stream_.socket().shutdown(tcp::socket::shutdown_send, ec);
    stream_.socket().close(ec);
  }

  beast::tcp_stream stream_;
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::string_body>> parser_;
  Impl& server_;
  bool busy_ = false;
};

void HttpServer::Impl::accept() {
  acceptor->async_accept(net::make_strand(ioc), [this](beast::error_code ec, tcp::socket socket) {
    if (ec) {
      if (ec == net::error::operation_aborted || !acceptor->is_open()) return;
      return accept();
    }
    if (++connections > options.maxConnections) {
      --connections;
      static constexpr char kBusy[] =
          "HTTP/1.1 503 Service Unavailable\r\nContent-Type: application/json; charset=utf-8\r\n"
          "Content-Length: 50\r\nConnection: close\r\n\r\n{\"error\":true,\"msg\":\"too many "
          "connections; retry\"}";
      beast::error_code ignored;
      socket.non_blocking(true, ignored);
      net::write(socket, net::buffer(kBusy, sizeof kBusy - 1), ignored);
      socket.close(ignored);
      logLine("-", "-", 503, 0);
    } else {
      auto session = std::make_shared<Session>(std::move(socket), *this);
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

void HttpServer::Impl::stopNow() {
  if (stopping.exchange(true)) return;
  net::post(ioc, [this] {
    beast::error_code ec;
    if (acceptor) acceptor->close(ec);
    if (signals) signals->cancel(ec);
    std::lock_guard lock(sessionsMutex);
    for (auto& weak : sessions) {
      if (auto s = weak.lock()) {
        net::post(s->executor(), [s] { s->stopIfIdle(); });
      }
    }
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
  if (!ec) s.acceptor->set_option(net::socket_base::reuse_address(true), ec);
  if (!ec) s.acceptor->bind(endpoint, ec);
  if (!ec) s.acceptor->listen(net::socket_base::max_listen_connections, ec);
  if (ec) {
    throw std::runtime_error("cannot listen on " + s.options.address + ":" +
                             std::to_string(s.options.port) + ": " + ec.message());
  }
  const unsigned short port = s.acceptor->local_endpoint().port();
  if (s.options.handleSignals) {
    s.signals.emplace(s.ioc, SIGINT, SIGTERM);
    s.signals->async_wait([this](beast::error_code e, int) {
      if (!e) impl_->stopNow();
    });
  }
  s.work.emplace(s.ioc.get_executor());
  s.accept();

  int count = s.options.threads > 0 ? s.options.threads
                                    : static_cast<int>(std::thread::hardware_concurrency());
  if (count <= 0) count = 1;
  std::mutex m;
  std::condition_variable cv;
  int ready = 0;
  std::string failure;
  for (int i = 0; i < count; ++i) {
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
        ++ready;
        cv.notify_all();
      }
      if (!handler) return;
      tlsHandler = &handler;
      impl_->ioc.run();
      tlsHandler = nullptr;
    });
  }
  std::unique_lock lock(m);
  cv.wait(lock, [&] { return ready == count; });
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

void HttpServer::wait() {
  for (auto& t : impl_->threads) {
    if (t.joinable()) t.join();
  }
  impl_->threads.clear();
}

}  // namespace qinghe::server
