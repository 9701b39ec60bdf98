#include <gtest/gtest.h>

#include <boost/asio.hpp>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "support/raw_client.h"
#include "support/test_server.h"

namespace qinghe::server::test {
namespace {

// Holds the handler of one request until released (at most 5 s).
class Gate {
 public:
  void hold() {
    std::unique_lock lock(m_);
    inside_ = true;
    cv_.notify_all();
    cv_.wait_for(lock, std::chrono::seconds(5), [&] { return released_; });
  }
  bool waitInside() {
    std::unique_lock lock(m_);
    return cv_.wait_for(lock, std::chrono::seconds(5), [&] { return inside_; });
  }
  void release() {
    std::lock_guard lock(m_);
    released_ = true;
    cv_.notify_all();
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  bool inside_ = false;
  bool released_ = false;
};

// True once connections to `port` are refused (within 5 s).
bool refusedSoon(unsigned short port) {
  namespace net = boost::asio;
  net::io_context ioc;
  for (int i = 0; i < 500; ++i) {
    net::ip::tcp::socket probe(ioc);
    boost::system::error_code ec;
    probe.connect({net::ip::make_address("127.0.0.1"), port}, ec);
    if (ec == net::error::connection_refused) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// One worker. A keep-alive connection between two requests sends its next one while the worker
// is held in another connection's handler, and stop() comes before the worker gets to it: the
// request that had arrived is answered, with Connection: close, instead of being cut off.
TEST(HttpServerStop, ARequestArrivedOnAnIdleConnectionIsAnsweredBeforeItCloses) {
  Gate gate;
  ServerOptions options;
  options.port = 0;
  options.threads = 1;
  options.log = false;
  options.handleSignals = false;
  HttpServer server(options, [&]() -> Handler {
    return [&](const Request& r) {
      if (r.target == "/hold") gate.hold();
      return Response{200, "text/plain", "answer to " + r.target, {}};
    };
  });
  const unsigned short port = server.start();
  RawClient idle(port);
  idle.send("GET /first HTTP/1.1\r\nHost: x\r\n\r\n");
  ASSERT_TRUE(idle.receive("answer to /first"));
  RawClient holder(port);
  holder.send("GET /hold HTTP/1.1\r\nHost: x\r\n\r\n");
  ASSERT_TRUE(gate.waitInside());
  idle.send("GET /second HTTP/1.1\r\nHost: x\r\n\r\n");
  server.stop();
  ASSERT_TRUE(refusedSoon(port));
  gate.release();
  EXPECT_TRUE(holder.receive("answer to /hold"));
  const auto rest = idle.untilClosed();
  ASSERT_TRUE(rest) << "the connection stayed open";
  const std::string second = rest->substr(rest->find("answer to /first") + 16);
  EXPECT_NE(second.find("HTTP/1.1 200"), std::string::npos) << second;
  EXPECT_NE(second.find("Connection: close"), std::string::npos) << second;
  EXPECT_NE(second.find("answer to /second"), std::string::npos) << second;
  server.wait();
}

// A keep-alive connection with nothing sent since its last answer is closed by stop() at once,
// well before its idle time (60 s) is over.
TEST(HttpServerStop, AnIdleConnectionIsClosedAtOnce) {
  ServerOptions options;
  options.port = 0;
  options.threads = 1;
  options.log = false;
  options.handleSignals = false;
  options.headerTimeout = std::chrono::seconds(60);
  options.readTimeout = std::chrono::seconds(60);
  HttpServer server(options, []() -> Handler {
    return [](const Request&) { return Response{200, "text/plain", "ok", {}}; };
  });
  const unsigned short port = server.start();
  RawClient idle(port);
  idle.send("GET / HTTP/1.1\r\nHost: x\r\n\r\n");
  ASSERT_TRUE(idle.receive("ok"));
  server.stop();
  const auto rest = idle.untilClosed();
  ASSERT_TRUE(rest) << "the idle connection stayed open";
  EXPECT_EQ(rest->find("HTTP/1.1", 1), std::string::npos) << "a second answer: " << *rest;
  server.wait();
}

}  // namespace
}  // namespace qinghe::server::test
