/*
 * Puts together the metrics page at the moment it is asked for. Access is checked first, then the
 * method; after that one PrometheusText collects the request counters, the gauges of the store
 * lists, the access log's failures and the memory size. Sections whose source is absent are left
 * out instead of being reported as zero.
 */
#include "server/api/metrics_route.h"

#include <unistd.h>

#include <fstream>

#include "server/api/watching.h"
#include "server/lists/store_lists.h"

namespace qinghe::server {
namespace {

// The resident set of this process in bytes; 0 when /proc cannot tell.
double residentBytes() {
  // The first two fields of statm are the total and the resident size, both counted in pages; 2000
  // resident pages of 4096 bytes give 8192000.
  std::ifstream statm("/proc/self/statm");
  double pages = 0, resident = 0;
  if (!(statm >> pages >> resident)) return 0;
  return resident * static_cast<double>(::sysconf(_SC_PAGESIZE));
}

void writeLists(PrometheusText& out, Storage& storage) {
  StoreLists* lists = storage.lists();
  if (!lists) return;
  out.family("qinghe_lists_loaded", "gauge", "1 once the store lists have loaded.");
  out.sample("qinghe_lists_loaded", {}, lists->loaded() ? 1 : 0);
  out.family("qinghe_lists_stores", "gauge", "Listed stores in the lists in memory.");
  out.sample("qinghe_lists_stores", {}, static_cast<double>(lists->size()));
  out.family("qinghe_lists_lag_seconds", "gauge",
             "Seconds since the store lists last read the database's changes; -1 before they "
             "first did.");
  // Empty until the first read of the changes. The -1 keeps that case apart from a lag of 0, which
  // means just read.
  const auto since = lists->sinceRead();
  out.sample("qinghe_lists_lag_seconds", {},
             since ? std::chrono::duration<double>(*since).count() : -1);
}

}  // namespace

Response answerMetrics(const Request& request, Storage& storage, const Watching* watching) {
  // Comes before the method check, so a client without access gets the 404 for a POST as well and
  // cannot tell that the path exists.
  if (!watching || !watching->mayReadMetrics(request))
    return errorResponse(404, "no such endpoint");
  if (request.method != "GET") {
    Response r = errorResponse(405, "method not allowed on this endpoint");
    r.headers.emplace_back("Allow", "GET, HEAD");
    return r;
  }
  PrometheusText out;
  watching->metrics().write(out);
  writeLists(out, storage);
  // The pointer is null when no access log is kept; the family is then missing from the page.
  if (const AccessLog* log = watching->accessLog()) {
    out.family("qinghe_access_log_failures_total", "counter",
               "Access log lines dropped or not written, and failed reopens.");
    out.sample("qinghe_access_log_failures_total", {}, static_cast<double>(log->failures()));
  }
  out.family("process_resident_memory_bytes", "gauge", "Resident memory size in bytes.");
  out.sample("process_resident_memory_bytes", {}, residentBytes());
  Response r;
  r.contentType = PrometheusText::kContentType;
  r.body = out.text();
  r.headers.emplace_back("Cache-Control", "no-store");
  return r;
}

}  // namespace qinghe::server
