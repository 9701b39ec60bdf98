#pragma once

#include "server/http/http_message.h"
#include "server/storage/storage.h"

namespace qinghe::server {

class Watching;

inline constexpr std::string_view kMetricsPath = "/metrics";

// Answers GET /metrics in Prometheus' text format: what `watching` counted, the store lists'
// size and lag, and the process's resident memory. A 404, as for an unknown path, without
// `watching` or to a client that may not read them (Watching::mayReadMetrics).
Response answerMetrics(const Request& request, Storage& storage, const Watching* watching);

}  // namespace qinghe::server
