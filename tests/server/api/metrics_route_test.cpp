/*
 * Checks what /metrics reports and who may read it. Most tests start a server through watched(),
 * which hands one Watching object to both the API context and the server's observer, then send
 * requests and search the text of a scrape for expected lines. Access is checked twice, over HTTP
 * and by asking Watching directly with made-up remote addresses. Counters run for the server's
 * whole life, so each test uses servers of its own and the expected numbers follow from the
 * requests it sent.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "server/api/watching.h"
#include "support/raw_client.h"
#include "support/test_server.h"

namespace qinghe::server::test {
namespace {

TestServerSetup watched(WatchingOptions watchingOptions = {},
                        std::size_t connectionsPerClient = 32) {
  // The lambda runs after watched() has returned, so it captures both parameters by copy.
  return [=](ServerOptions& options, ApiContext& context) {
    context.watching = std::make_shared<Watching>(watchingOptions);
    // The observer must be the same object as the context's: what the server counts in one is what
    // /metrics prints from it.
    options.observer = context.watching;
    options.maxConnectionsPerClient = connectionsPerClient;
  };
}

// A plain substring search. An expected value needs its trailing newline to be exact, since "} 1"
// would also be found in "} 12".
bool has(const std::string& text, const std::string& line) {
  return text.find(line) != std::string::npos;
}

// Requests count under their route's pattern, never their path; the lists and the process
// show too.
TEST(MetricsRoute, CountsByRoutePattern) {
  TestServer server(smallSeed(), watched());
  ASSERT_EQ(server.get("/v1/meal/test/InsidePages/k01?User=device-1").status, 200);
  ASSERT_EQ(server.get("/v1/meal/test/InsidePages/k02?User=device-1").status, 200);
  ASSERT_EQ(server.get("/v1/meal/test/InsidePages/nope?User=device-1").status, 404);
  // Neither path matches a route, so both count under "other", which gives the 2 expected below. A
  // label per path would let clients create series without end.
  ASSERT_EQ(server.get("/some/random/path-1").status, 404);
  ASSERT_EQ(server.get("/some/random/path-2").status, 404);
  ASSERT_EQ(
      server.post("/v1/favorites/test/favorites?User=device-1", {{"type", "meal"}, {"to", "k01"}})
          .status,
      200);
  ASSERT_EQ(server
                .post("/v1/meal/test/countyallDistance?User=device-1",
                      {{"name", "高雄市"}, {"lat2", "22.666634"}, {"lon2", "120.304028"}})
                .status,
            200);

  const Reply r = server.get("/metrics");
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(r.contentType, "text/plain; version=0.0.4; charset=utf-8");
  const std::string& text = r.body;
  const std::string detail = "route=\"/v1/meal/test/InsidePages/*\"";
  // The plain literals are wrapped in std::string because a braced list in a range-for needs a
  // single element type, and the concatenated lines are std::string already. The duration count
  // has no status label, so it adds the two 200s and the 404 up to 3.
  for (const std::string& line : {
           "qinghe_http_requests_total{" + detail + ",method=\"GET\",status=\"200\"} 2\n",
           "qinghe_http_requests_total{" + detail + ",method=\"GET\",status=\"404\"} 1\n",
           "qinghe_http_request_duration_seconds_count{" + detail + "} 3\n",
           std::string("qinghe_http_requests_total{route=\"other\",method=\"GET\",status=\"404\"} "
                       "2\n"),
           std::string("qinghe_http_requests_total{route=\"/v1/favorites/test/favorites\","
                       "method=\"POST\",status=\"200\"} 1\n"),
           std::string("qinghe_http_connections_open "),
           std::string("qinghe_http_blocking_queue_length 0\n"),
           std::string("qinghe_lists_loaded 1\n"),
           std::string("qinghe_lists_stores 28\n"),
           std::string("# TYPE process_resident_memory_bytes gauge\n"),
       }) {
    EXPECT_TRUE(has(text, line)) << line << "\nin:\n" << text;
  }
  // Nothing a client chose, neither store keys, paths nor the device name, may appear in the
  // scrape.
  for (const char* path : {"k01", "k02", "nope", "path-1", "device-1"})
    EXPECT_FALSE(has(text, path)) << path;

  // The scrape before is counted by the next one.
  EXPECT_TRUE(
      has(server.get("/metrics").body,
          "qinghe_http_requests_total{route=\"/metrics\",method=\"GET\",status=\"200\"} 1"));
}

// Connections beyond the limit per address are refused and counted.
TEST(MetricsRoute, CountsRefusedConnections) {
  TestServer server(smallSeed(), watched({}, 2));
  {
    RawClient first(server.port());
    RawClient second(server.port());
    first.send("GET /healthz HTTP/1.1\r\nHost: x\r\n\r\n");
    second.send("GET /healthz HTTP/1.1\r\nHost: x\r\n\r\n");
    // Waiting for both answers proves that the server holds both connections, so the third is
    // surely over the limit of 2.
    ASSERT_TRUE(first.receive("\r\n\r\n"));
    ASSERT_TRUE(second.receive("\r\n\r\n"));
    RawClient third(server.port());
    ASSERT_TRUE(third.untilClosed());
  }
  // The two held connections close on the server after the client does; until then a poll
  // may itself be refused (503 at once), and counts.
  std::string text;
  int refusedPolls = 0;
  // Waits up to about two seconds, 100 polls 20 ms apart.
  for (int i = 0; i < 100; ++i) {
    const auto reply = server.get("/metrics");
    if (reply.status == 503) ++refusedPolls;
    text = reply.body;
    // The one connection still open is the poll's own.
    if (has(text, "qinghe_http_connections_open 1\n")) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // The third client makes 1 and each refused poll adds another: after 3 refused polls the total
  // must be 4.
  EXPECT_TRUE(
      has(text, "qinghe_http_connections_refused_total " + std::to_string(1 + refusedPolls) + "\n"))
      << text;
  EXPECT_TRUE(has(text, "qinghe_http_connections_open 1\n")) << text;
}

// Loopback may read the metrics; a client a proxy forwards only from the networks given.
TEST(MetricsRoute, OnlyLoopbackAndTheNetworksGiven) {
  TestServer plain(smallSeed(), watched());
  EXPECT_EQ(plain.get("/metrics").status, 200);
  // The connection itself comes from loopback, but the forwarded address decides. The refusal
  // reads like that of an unknown endpoint, so it does not reveal that metrics exist.
  const Reply forwarded =
      httpRequest(plain.port(), "GET", "/metrics", "", {{"X-Forwarded-For", "203.0.113.5"}});
  EXPECT_EQ(forwarded.status, 404);
  EXPECT_EQ(forwarded.json()["msg"], "no such endpoint");
  EXPECT_EQ(httpRequest(plain.port(), "POST", "/metrics", "{}").status, 405);

  WatchingOptions wide;
  wide.metricsFrom.push_back(*parseIpNetwork("203.0.113.0/24"));
  TestServer widened(smallSeed(), watched(wide));
  EXPECT_EQ(httpRequest(widened.port(), "GET", "/metrics", "",
                        {{"X-Forwarded-For", "203.0.113.5, 127.0.0.1"}})
                .status,
            200);
  // The first address lies in the given network, yet the second does not, and that is enough to
  // refuse.
  EXPECT_EQ(httpRequest(widened.port(), "GET", "/metrics", "",
                        {{"X-Forwarded-For", "203.0.113.5, 198.51.100.1"}})
                .status,
            404);

  // A server without watching has no such endpoint.
  TestServer unwatched;
  EXPECT_EQ(unwatched.get("/metrics").status, 404);
}

TEST(MetricsRoute, WhoMayRead) {
  WatchingOptions options;
  options.metricsFrom.push_back(*parseIpNetwork("10.0.0.0/8"));
  options.metricsFrom.push_back(*parseIpNetwork("fd00::/8"));
  const Watching watching(options);
  const struct {
    const char* remote;
    const char* forwardedFor;  // none when null
    bool may;
  } cases[] = {
      {"127.0.0.1", nullptr, true},
      {"::1", nullptr, true},
      {"10.1.2.3", nullptr, true},
      {"fd12::1", nullptr, true},
      {"192.0.2.1", nullptr, false},
      {"::ffff:10.0.0.1", nullptr, true},
      {"127.0.0.1", "10.0.0.9", true},
      {"127.0.0.1", "192.0.2.1", false},
      {"127.0.0.1", "10.0.0.9,192.0.2.1", false},
      {"127.0.0.1", " 10.0.0.9 , 127.0.0.1 ", true},
      {"127.0.0.1", "unknown", false},
      {"192.0.2.1", "127.0.0.1", false},
  };
  for (const auto& c : cases) {
    Request r = makeRequest("GET", "/metrics");
    r.remoteAddress = c.remote;
    if (c.forwardedFor) r.headers.emplace_back("x-forwarded-for", c.forwardedFor);
    EXPECT_EQ(watching.mayReadMetrics(r), c.may)
        << c.remote << " " << (c.forwardedFor ? c.forwardedFor : "");
  }
}

}  // namespace
}  // namespace qinghe::server::test
