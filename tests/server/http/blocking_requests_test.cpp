#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

#include "support/test_server.h"

namespace qinghe::server::test {
namespace {

std::string idText(std::thread::id id) {
  std::ostringstream out;
  out << id;
  return out.str();
}

// One worker thread and one blocking thread. Targets under /block/ are blocking, those under
// /side/ go to a side pool of one thread that takes one request at a time; /block/hold and
// /side/hold wait (at most 10 s, then answer 504) until the test releases them, /block/throw
// throws. Every
// answer's body is the id of the thread that made it; a handler called on a thread other than
// the one that made it answers 500.
class BlockingRequests : public ::testing::Test {
 protected:
  BlockingRequests() {
    ServerOptions options;
    options.port = 0;
    options.threads = 1;
    options.blockingThreads = 1;
    options.log = false;
    options.handleSignals = false;
    options.blocking = [this](const Request& r) {
      std::lock_guard lock(m_);
      workerThreads_.insert(idText(std::this_thread::get_id()));
      return r.path.rfind("/block/", 0) == 0;
    };
    options.side.picks = [](const Request& r) { return r.path.rfind("/side/", 0) == 0; };
    options.side.threads = 1;
    options.side.inFlight = 1;
    server_ = std::make_unique<HttpServer>(options, [this]() -> Handler {
      const std::thread::id madeOn = std::this_thread::get_id();
      return [this, madeOn](const Request& r) {
        if (std::this_thread::get_id() != madeOn) return Response{500, "text/plain", "moved", {}};
        {
          std::lock_guard lock(m_);
          calls_.push_back(r.path);
        }
        if (r.path == "/block/throw") throw std::runtime_error("a failing handler");
        if (r.path == "/block/hold" || r.path == "/side/hold") {
          std::unique_lock lock(m_);
          inside_ = true;
          cv_.notify_all();
          if (!cv_.wait_for(lock, std::chrono::seconds(10), [this] { return released_; }))
            return Response{504, "text/plain", "never released", {}};
        }
        return Response{200, "text/plain", idText(madeOn), {}};
      };
    });
    port_ = server_->start();
  }

  void waitUntilInside() {
    std::unique_lock lock(m_);
    ASSERT_TRUE(cv_.wait_for(lock, std::chrono::seconds(10), [this] { return inside_; }));
  }
  void release() {
    std::lock_guard lock(m_);
    released_ = true;
    cv_.notify_all();
  }
  bool onWorker(const std::string& id) {
    std::lock_guard lock(m_);
    return workerThreads_.count(id) > 0;
  }
  std::future<Reply> requestLater(const std::string& method, const std::string& target) {
    return std::async(std::launch::async,
                      [this, method, target] { return httpRequest(port_, method, target); });
  }

  std::mutex m_;
  std::condition_variable cv_;
  bool inside_ = false;
  bool released_ = false;
  std::set<std::string> workerThreads_;  // where the predicate ran
  std::vector<std::string> calls_;       // paths, in the order the handlers were called
  std::unique_ptr<HttpServer> server_;
  unsigned short port_ = 0;
};

// The only worker answers another connection while a blocking request waits; the blocking
// answer comes from a thread that is not the worker. Were the other request held up behind the
// blocking one, the latch would never be released and the blocking request would answer 504.
TEST_F(BlockingRequests, AWaitingBlockingRequestDoesNotHoldUpTheWorker) {
  auto blocked = requestLater("POST", "/block/hold");
  waitUntilInside();
  const Reply fast = httpRequest(port_, "POST", "/fast");
  release();
  const Reply slow = blocked.get();
  EXPECT_EQ(fast.status, 200);
  EXPECT_EQ(slow.status, 200) << slow.body;
  EXPECT_TRUE(onWorker(fast.body));
  EXPECT_FALSE(onWorker(slow.body));
  EXPECT_NE(slow.body, fast.body);
}

// A request of the side pool holds up neither the worker nor the blocking thread: while it waits,
// both answer; one more for the side pool than it takes gets its busy answer at once.
TEST_F(BlockingRequests, TheSidePoolHoldsUpNothingElseAndRefusesBeyondItsLimit) {
  auto held = requestLater("POST", "/side/hold");
  waitUntilInside();
  const Reply blocking = httpRequest(port_, "POST", "/block/now");
  const Reply fast = httpRequest(port_, "GET", "/fast");
  const Reply refused = httpRequest(port_, "POST", "/side/more");
  release();
  const Reply side = held.get();
  EXPECT_EQ(blocking.status, 200);
  EXPECT_EQ(fast.status, 200);
  EXPECT_EQ(refused.status, 429);
  EXPECT_EQ(refused.json().value("error", false), true) << refused.body;
  ASSERT_EQ(side.status, 200) << side.body;
  EXPECT_FALSE(onWorker(side.body));
  EXPECT_NE(side.body, blocking.body);
  EXPECT_EQ(httpRequest(port_, "POST", "/side/more").status, 200) << "the pool took no more";
}

// An exception on a blocking thread is the same 500 JSON answer as on a worker, and ends the
// connection; the blocking thread answers the next request.
TEST_F(BlockingRequests, AnExceptionOnABlockingThreadIs500) {
  const Reply failed = httpRequest(port_, "POST", "/block/throw");
  EXPECT_EQ(failed.status, 500);
  EXPECT_EQ(failed.json().value("error", false), true) << failed.body;
  EXPECT_EQ(failed.header("Connection"), "close");
  release();
  const Reply next = httpRequest(port_, "POST", "/block/hold");
  const Reply worker = httpRequest(port_, "POST", "/fast");
  EXPECT_EQ(next.status, 200);
  EXPECT_TRUE(onWorker(worker.body));
  EXPECT_NE(next.body, worker.body);
}

// stop() while a blocking request waits: it is still answered, then every thread ends.
TEST_F(BlockingRequests, StopLetsABlockingRequestFinish) {
  auto blocked = requestLater("POST", "/block/hold");
  waitUntilInside();
  server_->stop();
  release();
  const Reply r = blocked.get();
  EXPECT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(r.header("Connection"), "close");
  EXPECT_FALSE(onWorker(r.body));
  server_->wait();
}

// Two requests sent at once on one keep-alive connection, the first blocking: the second is
// read, and answered, only after the first answer is written.
TEST_F(BlockingRequests, AKeepAliveConnectionAnswersInOrder) {
  release();
  const std::string raw =
      rawExchange(port_,
                  "POST /block/hold HTTP/1.1\r\nHost: x\r\nContent-Length: 0\r\n\r\n"
                  "GET /second HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
  const auto first = raw.find("HTTP/1.1 200");
  ASSERT_NE(first, std::string::npos) << raw;
  const auto second = raw.find("HTTP/1.1 200", first + 1);
  ASSERT_NE(second, std::string::npos) << raw;
  // Each body is the id of the thread that answered: the blocking thread first, then the worker.
  const auto bodyOf = [&](std::size_t from) {
    const auto start = raw.find("\r\n\r\n", from) + 4;
    const auto end = raw.find("HTTP/1.1", start);
    return raw.substr(start, end == std::string::npos ? std::string::npos : end - start);
  };
  EXPECT_FALSE(onWorker(bodyOf(first)));
  EXPECT_TRUE(onWorker(bodyOf(second)));
  std::lock_guard lock(m_);
  EXPECT_EQ(calls_, (std::vector<std::string>{"/block/hold", "/second"}));
}

// Each thread's handler is called, and ends, only on the thread that made it: with two workers,
// three blocking threads and two side threads answering slow requests from eight clients at
// once, no answer says "moved" and no handler ends elsewhere.
TEST(HandlerThreads, AHandlerIsCalledAndEndsOnlyOnTheThreadThatMadeIt) {
  struct Made {
    std::thread::id on = std::this_thread::get_id();
    std::atomic<int>* movedEnds;
    explicit Made(std::atomic<int>* moved) : movedEnds(moved) {}
    ~Made() {
      if (std::this_thread::get_id() != on) ++*movedEnds;
    }
  };
  std::atomic<int> made{0};
  std::atomic<int> movedEnds{0};
  {
    ServerOptions options;
    options.port = 0;
    options.threads = 2;
    options.blockingThreads = 3;
    options.log = false;
    options.handleSignals = false;
    options.blocking = [](const Request& r) { return r.path.rfind("/block/", 0) == 0; };
    options.side.picks = [](const Request& r) { return r.path.rfind("/side/", 0) == 0; };
    options.side.threads = 2;
    options.side.inFlight = 64;
    HttpServer server(options, [&]() -> Handler {
      ++made;
      auto mine = std::make_shared<Made>(&movedEnds);
      return [mine](const Request&) {
        if (std::this_thread::get_id() != mine->on) return Response{500, "text/plain", "moved", {}};
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        return Response{200, "text/plain", idText(mine->on), {}};
      };
    });
    const unsigned short port = server.start();
    EXPECT_EQ(made.load(), 7);
    std::vector<std::future<std::vector<Reply>>> clients;
    for (int c = 0; c < 8; ++c) {
      clients.push_back(std::async(std::launch::async, [port, c] {
        std::vector<Reply> replies;
        for (int i = 0; i < 12; ++i) {
          const char* prefixes[] = {"/block/", "/side/", "/fast/"};
          replies.push_back(httpRequest(port, "POST", prefixes[(c + i) % 3] + std::to_string(i)));
        }
        return replies;
      }));
    }
    std::set<std::string> answeredOn;
    for (auto& client : clients) {
      for (const Reply& r : client.get()) {
        EXPECT_EQ(r.status, 200) << r.body;
        answeredOn.insert(r.body);
      }
    }
    EXPECT_GE(answeredOn.size(), 3u) << "a worker, a blocking and a side thread answered";
    server.stop();
    server.wait();
  }
  EXPECT_EQ(movedEnds.load(), 0);
}

}  // namespace
}  // namespace qinghe::server::test
