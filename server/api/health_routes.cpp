/*
 * Answers the liveness and readiness probes. Liveness is settled before the storage is used, so a
 * database outage fails only /readyz. Readiness asks the database first and the lists second, and
 * the first failure gives the reason.
 */
#include "server/api/health_routes.h"

#include "server/lists/store_lists.h"

namespace qinghe::server {
namespace {

// no-store keeps a cache from replaying an old state to a later probe.
Response ok() {
  Response r;
  r.body = R"({"error":false,"msg":"ok"})";
  r.headers.emplace_back("Cache-Control", "no-store");
  return r;
}

Response notReady(const std::string& why) {
  Response r = errorResponse(503, why);
  r.headers.emplace_back("Cache-Control", "no-store");
  return r;
}

}  // namespace

bool isHealthPath(std::string_view path) {
  return path == "/healthz" || path == "/readyz";
}

Response answerHealth(const Request& request, Storage& storage) {
  if (request.method != "GET") {
    Response r = errorResponse(405, "method not allowed on this endpoint");
    r.headers.emplace_back("Allow", "GET, HEAD");
    return r;
  }
  if (request.path == "/healthz") return ok();
  try {
    // The cheapest read there is: one row by its key.
    storage.app().setting("android_version");
  } catch (const std::exception&) {
    return notReady("the database does not answer");
  }
  // Without lists in memory there is nothing to wait for, so a null pointer counts as ready.
  const StoreLists* lists = storage.lists();
  if (lists && !lists->loaded()) return notReady("the store lists are still loading");
  return ok();
}

}  // namespace qinghe::server
