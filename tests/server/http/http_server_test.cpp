#include <gtest/gtest.h>

#include <boost/asio.hpp>

#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

#include "support/test_server.h"

namespace qinghe::server::test {
namespace {

// Two requests on two connections are answered at the same time by two workers: each handler
// waits (at most 5 s) until the other one is running too.
TEST(HttpServerPool, TwoWorkersAnswerTwoRequestsAtOnce) {
  std::mutex m;
  std::condition_variable cv;
  int inside = 0;
  ServerOptions options;
  options.port = 0;
  options.threads = 2;
  options.log = false;
  options.handleSignals = false;
  HttpServer server(options, [&]() -> Handler {
    return [&](const Request&) {
      std::unique_lock lock(m);
      ++inside;
      cv.notify_all();
      const bool together = cv.wait_for(lock, std::chrono::seconds(5), [&] { return inside >= 2; });
      Response r;
      r.status = together ? 200 : 500;
      r.body = together ? "1" : "0";
      return r;
    };
  });
  const unsigned short port = server.start();
  auto first = std::async(std::launch::async, [&] { return httpRequest(port, "GET", "/a"); });
  auto second = std::async(std::launch::async, [&] { return httpRequest(port, "GET", "/b"); });
  EXPECT_EQ(first.get().status, 200);
  EXPECT_EQ(second.get().status, 200);
}

// stop() while a request is in its handler: the request is still answered, then the server ends.
TEST(HttpServerPool, StopFinishesTheRequestUnderWay) {
  std::mutex m;
  std::condition_variable cv;
  bool inside = false;
  bool release = false;
  ServerOptions options;
  options.port = 0;
  options.threads = 2;
  options.log = false;
  options.handleSignals = false;
  HttpServer server(options, [&]() -> Handler {
    return [&](const Request&) {
      std::unique_lock lock(m);
      inside = true;
      cv.notify_all();
      cv.wait_for(lock, std::chrono::seconds(5), [&] { return release; });
      Response r;
      r.body = "done";
      return r;
    };
  });
  const unsigned short port = server.start();
  auto reply = std::async(std::launch::async, [&] { return httpRequest(port, "GET", "/slow"); });
  {
    std::unique_lock lock(m);
    ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(5), [&] { return inside; }));
  }
  server.stop();
  {
    std::lock_guard lock(m);
    release = true;
  }
  cv.notify_all();
  const Reply r = reply.get();
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.body, "done");
  server.wait();
}

// Beyond --max-connections a connection gets a 503 JSON answer and is closed; once a connection
// ends, a new one is served again.
TEST(HttpServerPool, ConnectionsBeyondTheLimitGet503) {
  ServerOptions options;
  options.port = 0;
  options.threads = 2;
  options.maxConnections = 1;
  options.log = false;
  options.handleSignals = false;
  HttpServer server(options, []() -> Handler {
    return [](const Request&) { return Response{200, "text/plain", "ok", {}}; };
  });
  const unsigned short port = server.start();
  {
    boost::asio::io_context ioc;
    boost::asio::ip::tcp::socket idle(ioc);
    idle.connect({boost::asio::ip::make_address("127.0.0.1"), port});
    const std::string raw = rawExchange(port, "GET / HTTP/1.1\r\nHost: x\r\n\r\n");
    EXPECT_EQ(raw.rfind("HTTP/1.1 503", 0), 0u) << raw.substr(0, 60);
    EXPECT_NE(raw.find("\"error\":true"), std::string::npos) << raw;
  }
  // The server sees the close a moment later.
  Reply again;
  for (int i = 0; i < 200 && again.status != 200; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    try {
      again = httpRequest(port, "GET", "/");
    } catch (const std::exception&) {  // a refused connection may be reset
    }
  }
  EXPECT_EQ(again.body, "ok");
}

}  // namespace
}  // namespace qinghe::server::test
