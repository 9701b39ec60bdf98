#pragma once

#include <optional>

#include "server/http/http_message.h"
#include "server/storage/storage.h"

namespace qinghe::server {

// True for the paths of the probes: /healthz and /readyz.
bool isHealthPath(std::string_view path);

// Answers a probe. /healthz: 200 while the process serves. /readyz: 200 once the database
// answers and the store lists have loaded, else 503 with the reason as the JSON error. Other
// methods than GET (and HEAD) get 405.
Response answerHealth(const Request& request, Storage& storage);

}  // namespace qinghe::server
