#include <gtest/gtest.h>

#include <stdexcept>

#include "support/test_server.h"

namespace qinghe::server::test {
namespace {

using nlohmann::json;

// The status code of a raw answer, 0 when there is none.
int statusOf(const std::string& raw) {
  if (raw.rfind("HTTP/1.1 ", 0) != 0 || raw.size() < 12) return 0;
  return std::stoi(raw.substr(9, 3));
}

// The body of the first answer in `raw`, read by its Content-Length.
json firstBody(const std::string& raw) {
  const auto end = raw.find("\r\n\r\n");
  const auto length = raw.find("Content-Length: ");
  if (end == std::string::npos || length == std::string::npos || length > end) return {};
  const std::size_t n = std::stoul(raw.substr(length + 16));
  return json::parse(raw.substr(end + 4, n), nullptr, false);
}

const std::string kChunkedPost =
    "POST /v1/meal/test/storesall/?User=d HTTP/1.1\r\nHost: x\r\nContent-Type: "
    "application/json\r\nTransfer-Encoding: chunked\r\n\r\n";

// Framing the server does not read as it is sent gets a JSON refusal before any of the body is
// buffered, and the server goes on serving.
TEST(HttpFraming, UnboundedOrUnsupportedFramingIsRefusedWithJson) {
  TestServer server;
  std::string manyTrailers = kChunkedPost + "2\r\n{}\r\n0\r\n";
  for (int i = 0; i < 3000; ++i)
    manyTrailers += "X-T" + std::to_string(i) + ": v\r\n";
  struct Case {
    const char* what;
    std::string request;
    int status;
  } cases[] = {
      {"oversized trailer field",
       kChunkedPost + "2\r\n{}\r\n0\r\nX-T: " + std::string(70 * 1024, 't') + "\r\n\r\n", 411},
      {"many trailer fields", manyTrailers + "\r\n", 411},
      {"long chunk extension", kChunkedPost + "2;" + std::string(100 * 1024, 'e') + "\r\n{}\r\n",
       411},
      {"endless chunk-size line", kChunkedPost + std::string(200 * 1024, 'F'), 411},
      {"coding before chunked",
       "POST /v1/meal/test/storesall/?User=d HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: gzip, "
       "chunked\r\n\r\n2\r\n{}\r\n0\r\n\r\n",
       501},
      {"coding without chunked",
       "POST /v1/meal/test/storesall/?User=d HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: "
       "gzip\r\nContent-Length: 2\r\n\r\n{}",
       501},
      {"endless request line", "GET /" + std::string(20 * 1024, 'a'), 431},
      {"body longer than the limit",
       "POST /v1/meal/test/storesall/?User=d HTTP/1.1\r\nHost: x\r\nContent-Length: "
       "1000000\r\n\r\n{",
       413},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string raw = rawExchange(server.port(), c.request);
    EXPECT_EQ(statusOf(raw), c.status) << raw.substr(0, 80);
    EXPECT_NE(raw.find("Content-Type: application/json"), std::string::npos);
    EXPECT_EQ(firstBody(raw).value("error", false), true) << raw;
    EXPECT_EQ(server.get("/v1/version").status, 200);
  }
}

// Whatever a handler throws ends its own connection with a 500 JSON answer; other connections
// and later requests are served.
TEST(HttpFraming, AHandlerThatThrowsEndsOnlyItsConnection) {
  ServerOptions options;
  options.port = 0;
  options.threads = 1;  // one worker: a thread ended by the exception would stop every answer
  options.log = false;
  options.handleSignals = false;
  HttpServer server(options, []() -> Handler {
    return [](const Request& r) -> Response {
      if (r.path == "/std") throw std::runtime_error("handler failure");
      if (r.path == "/other") throw 42;
      return Response{200, "text/plain", "ok", {}};
    };
  });
  const unsigned short port = server.start();
  for (const char* path : {"/std", "/other"}) {
    SCOPED_TRACE(path);
    const std::string raw = rawExchange(
        port, std::string("GET ") + path + " HTTP/1.1\r\nHost: x\r\n\r\nGET /ok HTTP/1.1\r\n\r\n");
    EXPECT_EQ(statusOf(raw), 500) << raw;
    EXPECT_EQ(firstBody(raw).value("error", false), true) << raw;
    EXPECT_EQ(raw.find("HTTP/1.1", 1), std::string::npos) << "served on after the failure";
    EXPECT_EQ(httpRequest(port, "GET", "/ok").body, "ok");
  }
}

// HEAD answers carry the headers of the GET answer and no body, so the next answer on the same
// connection starts right after them.
TEST(HttpFraming, HeadAnswersHaveNoBody) {
  TestServer server;
  for (const std::string target : {"/v1/version", "/v1/meal/test/city?User=d", "/v1/nowhere"}) {
    SCOPED_TRACE(target);
    const Reply get = server.get(target);
    const std::string raw =
        rawExchange(server.port(), "HEAD " + target + " HTTP/1.1\r\nHost: x\r\n\r\nGET " + target +
                                       " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(statusOf(raw), get.status) << raw;
    const auto end = raw.find("\r\n\r\n");
    ASSERT_NE(end, std::string::npos);
    EXPECT_NE(raw.substr(0, end).find("Content-Length: " + std::to_string(get.body.size())),
              std::string::npos)
        << raw;
    EXPECT_EQ(statusOf(raw.substr(end + 4)), get.status) << raw;
    EXPECT_EQ(raw.substr(raw.size() - get.body.size()), get.body);
  }
}

}  // namespace
}  // namespace qinghe::server::test
