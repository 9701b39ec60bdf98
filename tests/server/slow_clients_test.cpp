#include <gtest/gtest.h>

#include <boost/asio.hpp>

#include <optional>
#include <thread>

#include "support/test_server.h"

namespace qinghe::server::test {
namespace {

namespace net = boost::asio;
using tcp = net::ip::tcp;

const std::string kWhole = "GET /v1/version HTTP/1.1\r\nHost: x\r\n\r\n";
const std::string kWholeThenClose =
    "GET /v1/version HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n";
const std::string kPart = "GET /v1/version HTTP/1.1\r\nHo";

// A raw loopback connection the test sends bytes on at its own pace.
class Client {
 public:
  explicit Client(unsigned short port) : socket_(ioc_) {
    socket_.connect({net::ip::make_address("127.0.0.1"), port});
  }
  void send(const std::string& bytes) { net::write(socket_, net::buffer(bytes)); }
  // Reads until `text` has arrived after what earlier calls found; false when the connection
  // ends first.
  bool receive(const std::string& text) {
    std::size_t at = 0;
    while ((at = received_.find(text, seen_)) == std::string::npos) {
      if (!readSome()) return false;
    }
    seen_ = at + text.size();
    return true;
  }
  // What arrives until the server closes the connection; nullopt when it is open after 5 s.
  std::optional<std::string> untilClosed() {
    while (readSome()) {
    }
    if (!closed_) return std::nullopt;
    return received_;
  }

 private:
  bool readSome() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    socket_.non_blocking(true);
    char buf[4096];
    while (std::chrono::steady_clock::now() < deadline) {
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

  net::io_context ioc_;
  tcp::socket socket_;
  std::string received_;
  std::size_t seen_ = 0;
  bool closed_ = false;
};

TestServerSetup limits(std::size_t maxConnections, std::size_t perClient,
                       std::chrono::milliseconds headerTimeout) {
  return [=](ServerOptions& o, ApiContext&) {
    o.threads = 1;  // connections enter their header phase in the order they connect
    o.maxConnections = maxConnections;
    o.maxConnectionsPerClient = perClient;
    o.headerTimeout = headerTimeout;
    o.readTimeout = std::chrono::seconds(60);
  };
}

// A client that sends only part of a header is closed at the header deadline, long before the
// request deadline.
TEST(SlowClients, AHeaderThatDoesNotArriveInTimeEndsTheConnection) {
  TestServer server(smallSeed(), limits(16, 16, std::chrono::milliseconds(200)));
  Client slow(server.port());
  slow.send(kPart);
  const auto seen = slow.untilClosed();
  ASSERT_TRUE(seen.has_value()) << "still open";
  EXPECT_EQ(*seen, "");
}

// Connections from one address beyond its limit get a 503 JSON answer; other connections of the
// address are served, and once one ends a new one is served again.
TEST(SlowClients, OneAddressHoldsAtMostItsShareOfConnections) {
  TestServer server(smallSeed(), limits(16, 2, std::chrono::seconds(60)));
  auto first = std::make_unique<Client>(server.port());
  Client second(server.port());
  first->send(kWhole);
  ASSERT_TRUE(first->receive("\r\n\r\n1"));
  const std::string refused = rawExchange(server.port(), kWholeThenClose);
  EXPECT_EQ(refused.rfind("HTTP/1.1 503", 0), 0u) << refused;
  EXPECT_NE(refused.find("\"error\":true"), std::string::npos) << refused;
  second.send(kWhole);
  EXPECT_TRUE(second.receive("\r\n\r\n1"));
  first.reset();
  // The server sees the close a moment later.
  std::string again;
  for (int i = 0; i < 200 && again.rfind("HTTP/1.1 200", 0) != 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    again = rawExchange(server.port(), kWholeThenClose);
  }
  EXPECT_EQ(again.rfind("HTTP/1.1 200", 0), 0u) << again;
}

// Connections waiting for their header hold at most three quarters of the slots: each new one
// beyond that closes the one that has waited longest, so a request that arrives whole is served
// while slow clients try to hold every slot.
TEST(SlowClients, SlowHeadersLeaveRoomForRequestsThatArriveWhole) {
  TestServer server(smallSeed(), limits(4, 16, std::chrono::seconds(60)));
  std::vector<std::unique_ptr<Client>> slow;
  for (int i = 0; i < 4; ++i) {
    slow.push_back(std::make_unique<Client>(server.port()));
    slow.back()->send(kWhole);  // answered, so the connection surely waits after it
    ASSERT_TRUE(slow.back()->receive("\r\n\r\n1")) << i;
    slow.back()->send(kPart);
  }
  EXPECT_TRUE(slow[0]->untilClosed().has_value()) << "four slow connections hold every slot";
  const std::string whole = rawExchange(server.port(), kWholeThenClose);
  EXPECT_EQ(whole.rfind("HTTP/1.1 200", 0), 0u) << whole;
  EXPECT_TRUE(slow[1]->untilClosed().has_value()) << "the whole request made no room";
  slow[2]->send("st: x\r\n\r\n");
  EXPECT_TRUE(slow[2]->receive("\r\n\r\n1")) << "a slow one that finishes is served";
}

}  // namespace
}  // namespace qinghe::server::test
