/*
 * Counts answered requests and their latency in memory and prints them, with the connection, queue
 * and database error counts, as Prometheus text. answered() picks a histogram bucket, then updates
 * two maps under mutex_. write() copies both maps under the same lock and formats the copies, so
 * building the text does not hold up requests. The other counts are atomics read one by one
 * outside the lock, so one page may mix values from slightly different moments.
 */
#include "server/http/server_metrics.h"

#include <algorithm>
#include <cstdio>

namespace qinghe::server {
namespace {

// The methods the server answers; any other is counted as "other", so the label stays bounded.
std::string_view knownMethod(std::string_view method) {
  for (std::string_view m : {"GET", "HEAD", "POST", "PUT", "DELETE", "PATCH", "OPTIONS"}) {
    if (method == m) return m;
  }
  return "other";
}

}  // namespace

// Entries are not removed, so each new route, method and status adds a series for the life of the
// object.
void ServerMetrics::answered(std::string_view route, std::string_view method, int status,
                             std::chrono::steady_clock::duration took) {
  const double seconds = std::chrono::duration<double>(took).count();
  // Finds the first bound not below the value, so a bound belongs to its own bucket: 0.003 s gives
  // index 3 (bound 0.005), 12 s gives 14, one past the end.
  const auto bucket = static_cast<std::size_t>(
      std::lower_bound(kBuckets.begin(), kBuckets.end(), seconds) - kBuckets.begin());
  const std::string_view m = knownMethod(method);
  std::lock_guard lock(mutex_);
  // Looked up by views: a key's strings are made once, when it is first seen.
  auto count = requests_.find(std::make_tuple(route, m, status));
  if (count == requests_.end())
    count = requests_.emplace(std::make_tuple(std::string(route), std::string(m), status), 0).first;
  ++count->second;
  auto latency = latency_.find(route);
  if (latency == latency_.end()) latency = latency_.emplace(std::string(route), Latency{}).first;
  // A latency above the last bound has no bucket here; it still enters count and sum, and so the
  // +Inf bucket.
  if (bucket < kBuckets.size()) ++latency->second.buckets[bucket];
  ++latency->second.count;
  latency->second.sum += seconds;
}

void ServerMetrics::write(PrometheusText& out) const {
  decltype(requests_) requests;
  decltype(latency_) latency;
  {
    std::lock_guard lock(mutex_);
    requests = requests_;
    latency = latency_;
  }
  out.family("qinghe_http_requests_total", "counter",
             "Requests answered, by route pattern, method and status.");
  for (const auto& [key, count] : requests) {
    const auto& [route, method, status] = key;
    const std::string statusText = std::to_string(status);
    out.sample("qinghe_http_requests_total",
               {{"route", route}, {"method", method}, {"status", statusText}},
               static_cast<double>(count));
  }
  out.family("qinghe_http_request_duration_seconds", "histogram",
             "Time from a request read whole to its answer made, by route pattern.");
  for (const auto& [route, l] : latency) {
    std::string labels;
    PrometheusText::addLabel(labels, "route", route);
    // The stored buckets each count their own range, while the format wants running totals: 2, 0,
    // 3 stored become 2, 2, 5 written.
    std::uint64_t cumulative = 0;
    for (std::size_t i = 0; i < kBuckets.size(); ++i) {
      cumulative += l.buckets[i];
      std::string withLe = labels;
      char le[32];
      std::snprintf(le, sizeof le, "%g", kBuckets[i]);
      PrometheusText::addLabel(withLe, "le", le);
      out.sampleWritten("qinghe_http_request_duration_seconds_bucket", withLe,
                        static_cast<double>(cumulative));
    }
    std::string inf = labels;
    PrometheusText::addLabel(inf, "le", "+Inf");
    out.sampleWritten("qinghe_http_request_duration_seconds_bucket", inf,
                      static_cast<double>(l.count));
    out.sampleWritten("qinghe_http_request_duration_seconds_sum", labels, l.sum);
    out.sampleWritten("qinghe_http_request_duration_seconds_count", labels,
                      static_cast<double>(l.count));
  }
  out.family("qinghe_http_connections_open", "gauge", "Connections open now.");
  out.sample("qinghe_http_connections_open", {}, static_cast<double>(open_.load()));
  out.family("qinghe_http_connections_refused_total", "counter",
             "Connections closed at once: too many in all or from one address.");
  out.sample("qinghe_http_connections_refused_total", {}, static_cast<double>(refused_.load()));
  out.family("qinghe_http_blocking_queue_length", "gauge",
             "Requests waiting for a blocking thread.");
  // The counter is signed and can read below zero if a taken() is counted before its queued(); the
  // gauge then shows 0.
  out.sample("qinghe_http_blocking_queue_length", {},
             static_cast<double>(std::max<std::int64_t>(0, queued_.load())));
  out.family("qinghe_database_errors_total", "counter",
             "Requests that failed on the database (answered 503).");
  out.sample("qinghe_database_errors_total", {}, static_cast<double>(databaseErrors_.load()));
}

}  // namespace qinghe::server
