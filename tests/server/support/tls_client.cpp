/*
 * Sends HTTP requests over TLS to a local port and waits for each answer, though the operations
 * underneath are asynchronous. A request connects and shakes hands when no connection is held,
 * then writes and reads on the held one. An error, or an answer that ends keep-alive, drops the
 * connection, so the next request makes a new one.
 */
#include "support/tls_client.h"

#include <utility>  // before asio, whose awaitable.hpp uses std::exchange

#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>

#include <chrono>

#include "support/http_exchange.h"

namespace qinghe::server::test {

namespace net = boost::asio;
namespace ssl = net::ssl;
namespace beast = boost::beast;
namespace http = beast::http;

struct TlsClient::Connection {
  net::io_context ioc;
  ssl::context context{ssl::context::tls_client};
  beast::ssl_stream<beast::tcp_stream> stream{ioc, context};
  // Lives as long as the connection, since a read may take in bytes past the end of one answer.
  beast::flat_buffer buffer;

  // Runs the operation `start` begins until it ends or 30 s pass.
  template <class Start>
  beast::error_code run(Start start) {
    beast::error_code result = net::error::timed_out;
    beast::get_lowest_layer(stream).expires_after(std::chrono::seconds(30));
    start([&result](beast::error_code ec, auto&&...) { result = ec; });
    // A finished run leaves the context stopped; without the restart a later run would return at
    // once with timed_out still in `result`.
    ioc.restart();
    ioc.run();
    return result;
  }
};

TlsClient::TlsClient(unsigned short port) : port_(port) {}

// Defined here, where Connection is complete, as unique_ptr needs to delete it.
TlsClient::~TlsClient() = default;

std::optional<Reply> TlsClient::request(const std::string& method, const std::string& target,
                                        const std::string& body,
                                        const std::map<std::string, std::string>& headers) {
  if (!connection_) {
    auto c = std::make_unique<Connection>();
    c->context.set_verify_mode(ssl::verify_none);
    const net::ip::tcp::endpoint to(net::ip::make_address("127.0.0.1"), port_);
    if (c->run([&](auto done) { beast::get_lowest_layer(c->stream).async_connect(to, done); }))
      return std::nullopt;
    if (c->run([&](auto done) { c->stream.async_handshake(ssl::stream_base::client, done); }))
      return std::nullopt;
    // Stored only after the handshake, so a failed attempt leaves connection_ null and the next
    // call starts afresh.
    connection_ = std::move(c);
  }
  Connection& c = *connection_;
  auto req = requestOf(method, target, "localhost", body, headers);
  http::response_parser<http::string_body> parser;
  parser.body_limit(64 * 1024 * 1024);
  if (c.run([&](auto done) { http::async_write(c.stream, req, done); }) ||
      c.run([&](auto done) { http::async_read(c.stream, c.buffer, parser, done); })) {
    connection_.reset();
    return std::nullopt;
  }
  auto res = parser.release();
  if (!res.keep_alive()) connection_.reset();
  return replyOf(res);
}

}  // namespace qinghe::server::test
