#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "server/http/http_observer.h"
#include "server/http/ip_networks.h"
#include "server/http/server_metrics.h"

namespace qinghe::server {

struct WatchingOptions {
  // Who may read /metrics besides loopback.
  std::vector<IpNetwork> metricsFrom;
};

// What the server is watched by: its metrics and who may read them. The HttpServer's observer;
// thread-safe.
class Watching final : public HttpObserver {
 public:
  explicit Watching(WatchingOptions options);

  ServerMetrics& metrics() { return metrics_; }
  const ServerMetrics& metrics() const { return metrics_; }

  // True when the request comes from loopback or a network of `metricsFrom`, and so does every
  // address a proxy put in its X-Forwarded-For.
  bool mayReadMetrics(const Request& request) const;

  void answered(const Exchange& exchange) override;
  void connectionOpened() override { metrics_.connectionOpened(); }
  void connectionClosed() override { metrics_.connectionClosed(); }
  void connectionRefused() override { metrics_.connectionRefused(); }
  void queued() override { metrics_.queued(); }
  void taken() override { metrics_.taken(); }

 private:
  std::vector<IpNetwork> metricsFrom_;
  ServerMetrics metrics_;
};

}  // namespace qinghe::server
