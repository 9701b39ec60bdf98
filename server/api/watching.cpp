#include "server/api/watching.h"

#include "server/api.h"

namespace qinghe::server {

Watching::Watching(WatchingOptions options) : metricsFrom_(std::move(options.metricsFrom)) {
  const auto& loopback = loopbackNetworks();
  metricsFrom_.insert(metricsFrom_.end(), loopback.begin(), loopback.end());
}

bool Watching::mayReadMetrics(const Request& request) const {
  if (!inAnyNetwork(metricsFrom_, request.remoteAddress)) return false;
  for (const auto& [name, value] : request.headers) {
    if (name != "x-forwarded-for") continue;
    std::string_view rest = value;
    while (true) {
      const auto comma = rest.find(',');
      std::string_view entry = rest.substr(0, comma);
      while (!entry.empty() && (entry.front() == ' ' || entry.front() == '\t'))
        entry.remove_prefix(1);
      while (!entry.empty() && (entry.back() == ' ' || entry.back() == '\t'))
        entry.remove_suffix(1);
      if (!inAnyNetwork(metricsFrom_, entry)) return false;
      if (comma == std::string_view::npos) break;
      rest.remove_prefix(comma + 1);
    }
  }
  return true;
}

void Watching::answered(const Exchange& exchange) {
  metrics_.answered(routeOf(exchange.request), exchange.method, exchange.status, exchange.took);
}

}  // namespace qinghe::server
