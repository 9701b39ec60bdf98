#include <gtest/gtest.h>

#include <condition_variable>
#include <future>
#include <mutex>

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

}  // namespace
}  // namespace qinghe::server::test
