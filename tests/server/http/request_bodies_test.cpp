#include <gtest/gtest.h>

#include <string>

#include "server/http/body_file.h"
#include "server/http/http_server.h"
#include "support/raw_client.h"
#include "support/test_server.h"

namespace qinghe::server::test {
namespace {

// A server whose handler answers where the body was kept and how long it was, with a small body
// budget; bodies to /file go to a temporary file.
class RequestBodies : public ::testing::Test {
 protected:
  static constexpr std::size_t kBudget = 1000;

  RequestBodies() {
    ServerOptions options;
    options.port = 0;
    options.threads = 1;
    options.log = false;
    options.handleSignals = false;
    options.bodyBudget = kBudget;
    options.fileBodies = {"/file"};
    options.bodyLimit = 1024 * 1024;
    options.readTimeout = std::chrono::seconds(60);
    options.beforeBody = [](const Request& header) -> std::optional<Response> {
      if (header.path != "/refused") return std::nullopt;
      Response r = errorResponse(401, "refused from " + header.remoteAddress);
      return r;
    };
    server_ = std::make_unique<HttpServer>(options, [] {
      return [](const Request& r) {
        Response answer;
        answer.contentType = "text/plain";
        answer.body = std::string(r.bodyFile ? "file " : "memory ") +
                      std::to_string(r.bodyText().size()) + " " +
                      (r.bodyText() == std::string(r.bodyText().size(), 'b') ? "intact" : "broken");
        return answer;
      };
    });
    port_ = server_->start();
  }

  static std::string post(const std::string& target, std::size_t length) {
    return "POST " + target + " HTTP/1.1\r\nHost: x\r\nContent-Length: " + std::to_string(length) +
           "\r\n\r\n";
  }

  std::unique_ptr<HttpServer> server_;
  unsigned short port_ = 0;
};

// Bodies kept in memory hold at most the budget together, by their Content-Length from their
// header on: one that would pass it gets 503 with Retry-After at once, unread, and once the
// others are answered there is room again. A body kept in a file is outside the budget.
TEST_F(RequestBodies, BodiesInMemoryShareABudget) {
  RawClient first(port_);
  first.send(post("/memory", 600) + std::string(100, 'b'));
  RawClient second(port_);
  second.send(post("/memory", 600));
  ASSERT_TRUE(second.receive("HTTP/1.1 503 "));
  EXPECT_TRUE(second.receive("Retry-After: 1\r\n"));
  EXPECT_TRUE(second.untilClosed().has_value());

  EXPECT_EQ(httpRequest(port_, "POST", "/file", std::string(200 * 1024, 'b')).body,
            "file 204800 intact");
  first.send(std::string(500, 'b'));
  EXPECT_TRUE(first.receive("memory 600 intact"));
  EXPECT_EQ(httpRequest(port_, "POST", "/memory", std::string(kBudget, 'b')).body,
            "memory 1000 intact");
}

// The hook sees the header with the client's address and answers it before the body is read;
// the connection closes after the answer.
TEST_F(RequestBodies, TheHookAnswersFromTheHeader) {
  RawClient client(port_);
  client.send(post("/refused", 500 * 1024));
  ASSERT_TRUE(client.receive("HTTP/1.1 401 "));
  EXPECT_TRUE(client.receive("refused from 127.0.0.1"));
  EXPECT_TRUE(client.untilClosed().has_value());
  EXPECT_EQ(httpRequest(port_, "POST", "/accepted", "bbb").body, "memory 3 intact");
}

// A file body is unlinked from the start: it reads back whole and leaves nothing in its folder.
TEST(BodyFile, ReadsBackWholeAndLeavesNothingBehind) {
  TempDir dir;
  auto file = BodyFile::create(dir.path());
  ASSERT_TRUE(file->append("abc", 3));
  ASSERT_TRUE(file->append("def", 3));
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
  ASSERT_TRUE(file->seal());
  EXPECT_EQ(file->text(), "abcdef");
  EXPECT_FALSE(file->append("g", 1)) << "a sealed file took more";
  EXPECT_THROW(BodyFile::create(dir.path() / "missing"), std::runtime_error);
}

}  // namespace
}  // namespace qinghe::server::test
