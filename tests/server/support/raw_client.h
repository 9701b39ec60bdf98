#pragma once

#include <optional>
#include <string>
#include <utility>  // before asio, whose awaitable.hpp uses std::exchange

#include <boost/asio.hpp>

namespace qinghe::server::test {

// A raw loopback connection the test sends bytes on at its own pace.
class RawClient {
 public:
  explicit RawClient(unsigned short port);
  void send(const std::string& bytes);
  // Reads until `text` has arrived after what earlier calls found; false when the connection
  // ends first or nothing more arrives within 5 s.
  bool receive(const std::string& text);
  // What arrives until the server closes the connection; nullopt when it is open after 5 s.
  std::optional<std::string> untilClosed();
  // True when the server has closed the connection; does not wait.
  bool closedNow();

 private:
  bool readSome();
  boost::asio::io_context ioc_;
  boost::asio::ip::tcp::socket socket_;
  std::string received_;
  std::size_t seen_ = 0;
  bool closed_ = false;
};

}  // namespace qinghe::server::test
