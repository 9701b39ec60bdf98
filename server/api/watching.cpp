/*
 * Feeds the metrics and the access log from finished exchanges, and decides who may read the
 * metrics. Control enters at answered, which reduces the request to a route, counts it and, when
 * there is a log, hands the same route to log for one line. The networks, the log and the tagger
 * are set in the constructor and not changed afterwards, so these methods read them without a
 * lock.
 */
#include "server/api/watching.h"

#include <chrono>

#include "server/api/api.h"

namespace qinghe::server {

Watching::Watching(WatchingOptions options)
    : metricsFrom_(std::move(options.metricsFrom)),
      accessLog_(std::move(options.accessLog)),
      deviceTags_(std::move(options.deviceTags)),
      behindProxy_(options.behindProxy) {
  const auto& loopback = loopbackNetworks();
  metricsFrom_.insert(metricsFrom_.end(), loopback.begin(), loopback.end());
}

bool Watching::mayReadMetrics(const Request& request) const {
  if (!inAnyNetwork(metricsFrom_, request.remoteAddress)) return false;
  // Goes through all headers because X-Forwarded-For may come more than once. One entry outside
  // the networks is enough to refuse: for "a, b" both a and b must be inside.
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
  const std::string_view route = routeOf(exchange.request);
  metrics_.answered(route, exchange.method, exchange.status, exchange.took);
  if (accessLog_) log(exchange, route);
}

void Watching::log(const Exchange& exchange, std::string_view route) {
  const auto now = std::chrono::system_clock::now();
  std::string_view client = exchange.client;
  std::string forwarded;  // holds what `client` views when a proxy names the client
  std::string device;
  if (const Request* request = exchange.request) {
    if (behindProxy_) {
      if (auto header = request->header("x-forwarded-for")) {
        forwarded = std::move(*header);
        std::string_view last = forwarded;
        // Each proxy appends the address it saw, so the text after the last comma is from the
        // nearest one; earlier entries may be whatever the client sent. A blank last entry leaves
        // the client as the exchange gave it.
        if (const auto comma = last.rfind(','); comma != std::string_view::npos)
          last.remove_prefix(comma + 1);
        while (!last.empty() && last.front() == ' ')
          last.remove_prefix(1);
        while (!last.empty() && last.back() == ' ')
          last.remove_suffix(1);
        if (!last.empty()) client = last;
      }
    }
    // Without a tagger the device stays empty, so the raw id never reaches the log line.
    if (auto user = request->queryValue("User"); user && !user->empty() && deviceTags_) {
      const auto seconds =
          std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count();
      device = deviceTags_->tag(*user, seconds);
    }
  }
  accessLog_->write(accessLogLine(accessLogTime(now), exchange.method, route, exchange.status,
                                  std::chrono::duration<double, std::milli>(exchange.took).count(),
                                  exchange.bytes, client, device));
}

}  // namespace qinghe::server
