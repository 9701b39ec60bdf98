/*
 * Feeds events to the metrics and compares the Prometheus text they produce: request counts and
 * duration histograms per route, then connection, queue and database figures, and last the
 * escaping of label values. The metrics tests render through `textOf` and search for whole lines,
 * so the order of the output does not matter.
 */
#include "server/http/server_metrics.h"

#include <gtest/gtest.h>

namespace qinghe::server {
namespace {

using std::chrono::microseconds;

std::string textOf(const ServerMetrics& metrics) {
  PrometheusText out;
  metrics.write(out);
  return out.text();
}

// The histogram's buckets are cumulative, end in +Inf, and each route has its own; requests
// count per route, method and status.
TEST(ServerMetrics, CountsAndHistogramsByRoute) {
  ServerMetrics m;
  // 300 µs is 0.0003 s, so it counts in this bucket and in every larger one.
  m.answered("/v1/a/*", "GET", 200, microseconds(300));       // first bucket (0.0005)
  // 0.003 s lies between two bounds: `le="0.0025"` stays at 1 and `le="0.005"` rises to 2.
  m.answered("/v1/a/*", "GET", 200, microseconds(3000));      // 0.005
  // 20 s shows only in `+Inf`, which reads 3 while `le="10"` stays at 2.
  m.answered("/v1/a/*", "GET", 404, microseconds(20000000));  // past the last bucket
  // Exactly 0.001 s, which still belongs to `le="0.001"` because a bound is inclusive.
  m.answered("/v1/b", "BREW", 405, microseconds(1000));       // unknown methods count as "other"
  const std::string text = textOf(m);
  for (const char* line : {
           "# TYPE qinghe_http_requests_total counter\n",
           "qinghe_http_requests_total{route=\"/v1/a/*\",method=\"GET\",status=\"200\"} 2\n",
           "qinghe_http_requests_total{route=\"/v1/a/*\",method=\"GET\",status=\"404\"} 1\n",
           "qinghe_http_requests_total{route=\"/v1/b\",method=\"other\",status=\"405\"} 1\n",
           "# TYPE qinghe_http_request_duration_seconds histogram\n",
           "qinghe_http_request_duration_seconds_bucket{route=\"/v1/a/*\",le=\"0.0005\"} 1\n",
           "qinghe_http_request_duration_seconds_bucket{route=\"/v1/a/*\",le=\"0.0025\"} 1\n",
           "qinghe_http_request_duration_seconds_bucket{route=\"/v1/a/*\",le=\"0.005\"} 2\n",
           "qinghe_http_request_duration_seconds_bucket{route=\"/v1/a/*\",le=\"10\"} 2\n",
           "qinghe_http_request_duration_seconds_bucket{route=\"/v1/a/*\",le=\"+Inf\"} 3\n",
           "qinghe_http_request_duration_seconds_count{route=\"/v1/a/*\"} 3\n",
           "qinghe_http_request_duration_seconds_bucket{route=\"/v1/b\",le=\"0.001\"} 1\n",
       }) {
    // The line feed ending each expected line fixes the whole value: without it, a count of 2
    // would also match 20.
    EXPECT_NE(text.find(line), std::string::npos) << line << "\nin:\n" << text;
  }
}

TEST(ServerMetrics, ConnectionsAndQueue) {
  ServerMetrics m;
  m.connectionOpened();
  m.connectionOpened();
  m.connectionOpened();
  m.connectionClosed();
  // A refusal has its own counter and leaves the open connections at 3 - 1 = 2.
  m.connectionRefused();
  m.queued();
  m.queued();
  // Two queued less one taken leaves a queue length of 1.
  m.taken();
  m.databaseError();
  const std::string text = textOf(m);
  for (const char* line :
       {"qinghe_http_connections_open 2\n", "qinghe_http_connections_refused_total 1\n",
        "qinghe_http_blocking_queue_length 1\n", "qinghe_database_errors_total 1\n"}) {
    EXPECT_NE(text.find(line), std::string::npos) << line << "\nin:\n" << text;
  }
}

TEST(PrometheusText, EscapesLabelValues) {
  PrometheusText out;
  // The quote, the backslash and the line feed each come out as a backslash pair, which keeps the
  // sample on one line.
  out.sample("m", {{"route", "a\"b\\c\nd"}}, 1.5);
  EXPECT_EQ(out.text(), "m{route=\"a\\\"b\\\\c\\nd\"} 1.5\n");
}

}  // namespace
}  // namespace qinghe::server
