#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "server/http/access_log.h"
#include "server/http/device_tags.h"
#include "server/http/http_observer.h"
#include "server/http/ip_networks.h"
#include "server/http/server_metrics.h"

namespace qinghe::server {

struct WatchingOptions {
  // Who may read /metrics besides loopback.
  std::vector<IpNetwork> metricsFrom;
  // One line per request; none when empty. The device ids in it are tagged by `deviceTags`.
  std::shared_ptr<AccessLog> accessLog;
  std::shared_ptr<DeviceTags> deviceTags;
  // Behind a reverse proxy: the client of the log is the last X-Forwarded-For entry.
  bool behindProxy = false;
};

// What the server is watched by: its metrics and who may read them. The HttpServer's observer;
// thread-safe.
class Watching final : public HttpObserver {
 public:
  explicit Watching(WatchingOptions options);

  ServerMetrics& metrics() { return metrics_; }
  const ServerMetrics& metrics() const { return metrics_; }
  const AccessLog* accessLog() const { return accessLog_.get(); }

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
  void log(const Exchange& exchange, std::string_view route);

  std::vector<IpNetwork> metricsFrom_;
  std::shared_ptr<AccessLog> accessLog_;
  std::shared_ptr<DeviceTags> deviceTags_;
  bool behindProxy_;
  ServerMetrics metrics_;
};

}  // namespace qinghe::server
