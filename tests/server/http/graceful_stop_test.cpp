#include <gtest/gtest.h>

#include <boost/asio.hpp>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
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

// True once `done` holds (within 5 s).
template <class Done>
bool waitFor(Done done) {
  for (int i = 0; i < 500 && !done(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return done();
}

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

// Counts the connections the server has taken.
struct Opened : HttpObserver {
  std::atomic<int> count{0};
  void connectionOpened() override { ++count; }
};

// One worker, held in the handler of /hold while the test sets up connections, calls stop() and
// waits until new connections are refused, so that the worker meets the stop before anything
// those connections sent.
class HeldStop : public ::testing::Test {
 protected:
  HeldStop() {
    options_.port = 0;
    options_.threads = 1;
    options_.log = false;
    options_.handleSignals = false;
    options_.observer = opened_;
    server_ = std::make_unique<HttpServer>(options_, [this]() -> Handler {
      return [this](const Request& r) {
        if (r.target == "/hold") gate_.hold();
        return Response{200, "text/plain", "answer to " + r.target, {}};
      };
    });
    port_ = server_->start();
  }

  // Holds the worker on a connection of its own.
  void hold() {
    holder_ = std::make_unique<RawClient>(port_);
    holder_->send("GET /hold HTTP/1.1\r\nHost: x\r\n\r\n");
    ASSERT_TRUE(gate_.waitInside());
  }
  // Stops the server while the worker is held, then lets it go.
  void stopWhileHeld() {
    server_->stop();
    ASSERT_TRUE(refusedSoon(port_));
    gate_.release();
    EXPECT_TRUE(holder_->receive("answer to /hold"));
  }

  Gate gate_;
  ServerOptions options_;
  std::shared_ptr<Opened> opened_ = std::make_shared<Opened>();
  std::unique_ptr<HttpServer> server_;
  unsigned short port_ = 0;
  std::unique_ptr<RawClient> holder_;
};

// What came on `client` after `after` until the server closed it; fails the test when it stays
// open.
std::string restAfter(RawClient& client, const std::string& after) {
  const auto all = client.untilClosed();
  EXPECT_TRUE(all) << "the connection stayed open";
  if (!all) return "";
  const auto at = all->find(after);
  return at == std::string::npos ? *all : all->substr(at + after.size());
}

// A keep-alive connection between two requests sends its next one before the stop reaches the
// worker: that request is answered, with Connection: close, instead of being cut off.
TEST_F(HeldStop, ARequestArrivedOnAnIdleConnectionIsAnsweredBeforeItCloses) {
  RawClient idle(port_);
  idle.send("GET /first HTTP/1.1\r\nHost: x\r\n\r\n");
  ASSERT_TRUE(idle.receive("answer to /first"));
  hold();
  idle.send("GET /second HTTP/1.1\r\nHost: x\r\n\r\n");
  stopWhileHeld();
  const std::string second = restAfter(idle, "answer to /first");
  EXPECT_NE(second.find("HTTP/1.1 200"), std::string::npos) << second;
  EXPECT_NE(second.find("Connection: close"), std::string::npos) << second;
  EXPECT_NE(second.find("answer to /second"), std::string::npos) << second;
  server_->wait();
}

// A connection accepted before the stop sends its first request only after it: the request is
// answered, with Connection: close, as a proxy that had just connected expects.
TEST_F(HeldStop, TheFirstRequestOfAConnectionTakenBeforeTheStopIsAnswered) {
  hold();
  RawClient fresh(port_);
  ASSERT_TRUE(waitFor([&] { return opened_->count == 2; }));
  stopWhileHeld();
  fresh.send("GET /late HTTP/1.1\r\nHost: x\r\n\r\n");
  const std::string answer = restAfter(fresh, "");
  EXPECT_NE(answer.find("HTTP/1.1 200"), std::string::npos) << answer;
  EXPECT_NE(answer.find("Connection: close"), std::string::npos) << answer;
  EXPECT_NE(answer.find("answer to /late"), std::string::npos) << answer;
  server_->wait();
}

// After stop(), a keep-alive connection between two requests may still send one within the
// grace: it is answered, with Connection: close, as a proxy that sent it just then expects.
TEST(HttpServerStop, ARequestWithinTheGraceIsAnswered) {
  ServerOptions options;
  options.port = 0;
  options.threads = 1;
  options.log = false;
  options.handleSignals = false;
  options.stopGrace = std::chrono::seconds(3);
  HttpServer server(options, []() -> Handler {
    return [](const Request& r) {
      return Response{200, "text/plain", "answer to " + r.target, {}};
    };
  });
  const unsigned short port = server.start();
  RawClient idle(port);
  idle.send("GET /first HTTP/1.1\r\nHost: x\r\n\r\n");
  ASSERT_TRUE(idle.receive("answer to /first"));
  server.stop();
  ASSERT_TRUE(refusedSoon(port));
  idle.send("GET /second HTTP/1.1\r\nHost: x\r\n\r\n");
  const std::string second = restAfter(idle, "answer to /first");
  EXPECT_NE(second.find("Connection: close"), std::string::npos) << second;
  EXPECT_NE(second.find("answer to /second"), std::string::npos) << second;
  server.wait();
}

// A keep-alive connection that sends nothing more is closed once the grace is over, well before
// its idle time (60 s), and the server ends.
TEST(HttpServerStop, AnIdleConnectionIsClosedAfterTheGrace) {
  ServerOptions options;
  options.port = 0;
  options.threads = 1;
  options.log = false;
  options.handleSignals = false;
  options.headerTimeout = std::chrono::seconds(60);
  options.readTimeout = std::chrono::seconds(60);
  options.stopGrace = std::chrono::milliseconds(200);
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
