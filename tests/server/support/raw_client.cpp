/*
 * Sends bytes to a loopback server and gathers all that comes back in received_, where seen_ marks
 * the start of the next search. receive() and untilClosed() pull data through readSome(), which
 * polls a non-blocking socket, while closedNow() only drains what is already there.
 */
#include "support/raw_client.h"

#include <chrono>
#include <thread>

namespace qinghe::server::test {

namespace net = boost::asio;

RawClient::RawClient(unsigned short port) : socket_(ioc_) {
  socket_.connect({net::ip::make_address("127.0.0.1"), port});
  socket_.non_blocking(true);
}

void RawClient::send(const std::string& bytes) {
  // Blocking for the write, since a non-blocking one could stop with would_block after part of the
  // bytes.
  socket_.non_blocking(false);
  boost::system::error_code ec;
  net::write(socket_, net::buffer(bytes), ec);
  socket_.non_blocking(true);
}

bool RawClient::receive(const std::string& text) {
  std::size_t at = 0;
  // Searching the gathered text finds a match split over two reads. With "abab" received, "ab" is
  // found twice, leaving seen_ at 2 and then 4.
  while ((at = received_.find(text, seen_)) == std::string::npos) {
    if (!readSome()) return false;
  }
  seen_ = at + text.size();
  return true;
}

std::optional<std::string> RawClient::untilClosed() {
  while (readSome()) {
  }
  if (!closed_) return std::nullopt;
  return received_;
}

bool RawClient::closedNow() {
  char buf[4096];
  for (;;) {
    boost::system::error_code ec;
    const std::size_t n = socket_.read_some(net::buffer(buf), ec);
    if (ec == net::error::would_block) return closed_;
    if (ec) return closed_ = true;
    received_.append(buf, n);
  }
}

bool RawClient::readSome() {
  // The limit counts anew for each call, so a caller that loops waits up to 5 s after every chunk,
  // not 5 s in all.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  char buf[4096];
  while (!closed_ && std::chrono::steady_clock::now() < deadline) {
    boost::system::error_code ec;
    const std::size_t n = socket_.read_some(net::buffer(buf), ec);
    if (ec == net::error::would_block) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      continue;
    }
    if (ec) {
      closed_ = true;
      return false;
    }
    received_.append(buf, n);
    return true;
  }
  return false;
}

}  // namespace qinghe::server::test
