#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <tuple>

#include "server/http/prometheus_text.h"

namespace qinghe::server {

// What the HTTP server has done since it started, for /metrics: requests by route, method and
// status, their latency by route, and the connections. Routes are patterns, not paths, so that
// their number stays bounded. Thread-safe.
class ServerMetrics {
 public:
  // Upper bounds of the latency histogram's buckets, in seconds.
  static constexpr std::array<double, 14> kBuckets{0.0005, 0.001, 0.0025, 0.005, 0.01, 0.025, 0.05,
                                                   0.1,    0.25,  0.5,    1,     2.5,  5,     10};

  void answered(std::string_view route, std::string_view method, int status,
                std::chrono::steady_clock::duration took);
  void connectionOpened() { ++open_; }
  void connectionClosed() { --open_; }
  void connectionRefused() { ++refused_; }
  void queued() { ++queued_; }
  void taken() { --queued_; }
  void databaseError() { ++databaseErrors_; }

  // Writes every family above.
  void write(PrometheusText& out) const;

 private:
  struct Latency {
    std::array<std::uint64_t, kBuckets.size()> buckets{};  // not cumulative
    std::uint64_t count = 0;
    double sum = 0;
  };

  mutable std::mutex mutex_;  // guards requests_ and latency_
  // Finds a (route, method, status) key by views of its texts, without making strings.
  struct RequestKeyLess {
    using is_transparent = void;
    template <typename A, typename B>
    bool operator()(const A& a, const B& b) const {
      return viewOf(a) < viewOf(b);
    }
    template <typename T>
    static std::tuple<std::string_view, std::string_view, int> viewOf(const T& key) {
      return {std::get<0>(key), std::get<1>(key), std::get<2>(key)};
    }
  };
  std::map<std::tuple<std::string, std::string, int>, std::uint64_t, RequestKeyLess> requests_;
  std::map<std::string, Latency, std::less<>> latency_;
  std::atomic<std::int64_t> open_{0};
  std::atomic<std::uint64_t> refused_{0};
  std::atomic<std::int64_t> queued_{0};
  std::atomic<std::uint64_t> databaseErrors_{0};
};

}  // namespace qinghe::server
