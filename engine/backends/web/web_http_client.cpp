/*
 * Runs requests and downloads through the page's fetch and brings the results to handlers on the
 * event loop. request() and download() fill a Transfer; start() checks it, files it in transfers_
 * under a new id and hands it to the page. The page answers through the exported functions at the
 * end, which call began, progressed and finished, and these pass a response or event to deliver().
 * An id stays in transfers_ until its final delivery runs or it is cancelled; reports for an
 * unknown id are dropped.
 */
#include "engine/backends/web/web_http_client.h"

#include <emscripten.h>

#include <algorithm>
#include <cstdlib>

#include "engine/net/download_file.h"

namespace engine {

namespace {

bool startsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

// Empty when the request can go out as it is.
std::string problemWith(const std::string& url, const HttpHeaders& headers) {
  if (auto problem = requestProblem(url, headers); !problem.empty()) return problem;
  if (!startsWithNoCase(url, "http://") && !startsWithNoCase(url, "https://"))
    return "only http and https are allowed";
  return {};
}

}  // namespace

EM_JS(void, qinghe_js_fetch,
      (void* owner, double id, const char* method, const char* url, const char* headers,
       const char* body, int bodyLength, double timeoutMs, double maxBytes, int progress),
      {
        Module.qh.fetch(owner, id, method, url, headers, body, bodyLength, timeoutMs, maxBytes,
                        progress);
      });
EM_JS(void, qinghe_js_fetch_cancel, (double id), { Module.qh.fetchCancel(id); });

WebHttpClient::WebHttpClient(EventLoop& loop, WebHttpClientOptions options)
    : loop_(loop), options_(options) {}

WebHttpClient::~WebHttpClient() {
  // The page holds this object as a plain pointer, so its fetches are cancelled before it goes
  // away. Deliveries already posted are stopped by the lifetime_ token.
  for (const auto& [id, transfer] : transfers_)
    qinghe_js_fetch_cancel(static_cast<double>(id));
}

RequestId WebHttpClient::start(Transfer transfer, const std::string& url,
                               const HttpHeaders& headers, HttpMethod method,
                               const std::string& body, TimeMs timeoutMs, std::size_t maxBytes) {
  const RequestId id = nextId_++;
  std::string problem = problemWith(url, headers);
  if (problem.empty() && transfer.download && !isPlainFileName(transfer.fileName))
    problem = "invalid file name: " + transfer.fileName;
  // Filed even when there is a problem, because finished() looks the transfer up: the failure then
  // reaches the handler through the loop like any other result.
  transfers_.emplace(id, std::move(transfer));
  if (!problem.empty()) {
    finished(id, 0, std::move(problem), {});
    return id;
  }
  // Headers go over as one string with name and value on a line each, so two headers make four
  // lines.
  std::string lines;
  for (const auto& [name, value] : headers)
    lines += name + '\n' + value + '\n';
  const TimeMs timeout = timeoutMs > 0 ? timeoutMs : options_.defaultTimeoutMs;
  // The body goes with its length because it may hold zero bytes; the other strings end at their
  // NUL.
  qinghe_js_fetch(this, static_cast<double>(id), std::string(methodName(method)).c_str(),
                  url.c_str(), lines.c_str(), body.data(), static_cast<int>(body.size()),
                  static_cast<double>(timeout), static_cast<double>(maxBytes),
                  transfers_[id].progress == ProgressReports::On ? 1 : 0);
  return id;
}

RequestId WebHttpClient::request(HttpRequest request, ResponseHandler onResponse, Token owner) {
  Transfer t;
  t.onResponse = std::move(onResponse);
  t.owner = owner;
  t.label = "http " + std::string(methodName(request.method)) + " " + urlForLog(request.url);
  // A request can lower the cap but not raise it: under a cap of 64 MiB, asking for 1 MiB gives 1,
  // asking for 100 gives 64, and 0 takes the cap itself.
  const std::size_t maxBytes = request.maxBodyBytes != 0
                                   ? std::min(request.maxBodyBytes, options_.maxBodyBytes)
                                   : options_.maxBodyBytes;
  const std::string body = request.method == HttpMethod::Post ? request.body : std::string();
  return start(std::move(t), request.url, request.headers, request.method, body, request.timeoutMs,
               maxBytes);
}

RequestId WebHttpClient::download(DownloadRequest request, DownloadHandler onEvent, Token owner) {
  Transfer t;
  t.download = true;
  t.onDownload = std::move(onEvent);
  t.owner = owner;
  t.label = "http download " + urlForLog(request.url);
  t.directory = std::move(request.directory);
  t.fileName = std::move(request.fileName);
  t.progress = request.progress;
  return start(std::move(t), request.url, request.headers, HttpMethod::Get, {}, request.timeoutMs,
               options_.maxBodyBytes);
}

bool WebHttpClient::cancel(RequestId id) {
  auto it = transfers_.find(id);
  if (it == transfers_.end()) return false;
  // Once done, the page has nothing left to stop, but the final delivery may still be waiting in
  // the loop; erasing the transfer makes it find nothing.
  if (!it->second.done) qinghe_js_fetch_cancel(static_cast<double>(id));
  transfers_.erase(it);
  return true;
}

void WebHttpClient::deliver(RequestId id, bool final, std::function<void(Transfer&)> fn) {
  auto it = transfers_.find(id);
  if (it == transfers_.end()) return;
  loop_.post(
      [this, alive = lifetime_.token(), id, final, fn = std::move(fn)] {
        // The token is checked first because it tells whether this object still exists. The id is
        // then looked up again, since a cancel may have come between posting and running.
        if (!alive.alive()) return;
        auto found = transfers_.find(id);
        if (found == transfers_.end()) return;
        if (!final) {
          fn(found->second);
          return;
        }
        // Taken out of the map before the handler runs, so a cancel of the same id from inside the
        // handler finds nothing and cannot destroy the transfer in use.
        Transfer t = std::move(found->second);
        transfers_.erase(found);
        fn(t);
      },
      it->second.owner, it->second.label);
}

DownloadEvent WebHttpClient::event(const Transfer& t, DownloadPhase phase, int status,
                                   double received, double total) const {
  DownloadEvent ev;
  ev.phase = phase;
  ev.status = status;
  ev.bytesTransferred = static_cast<std::int64_t>(received);
  // A negative total means the size is not known.
  ev.bytesEstimated = total >= 0 ? static_cast<std::int64_t>(total) : -1;
  ev.directory = t.directory;
  ev.fileName = t.fileName;
  return ev;
}

void WebHttpClient::began(RequestId id, int status, double total) {
  // Sent at most once per download, and not for a status of 400 or more, which finished() turns
  // into an error. Progress is held back until this has been sent.
  auto it = transfers_.find(id);
  if (it == transfers_.end() || !it->second.download || status >= 400 || it->second.beganSent)
    return;
  it->second.beganSent = true;
  DownloadEvent ev = event(it->second, DownloadPhase::Began, status, 0, total);
  deliver(id, false, [ev](Transfer& t) { t.onDownload(ev); });
}

void WebHttpClient::progressed(RequestId id, double received, double total) {
  auto it = transfers_.find(id);
  if (it == transfers_.end() || !it->second.download || !it->second.beganSent ||
      it->second.progress != ProgressReports::On)
    return;
  DownloadEvent ev = event(it->second, DownloadPhase::Progress, 0, received, total);
  deliver(id, false, [ev](Transfer& t) {
    DownloadEvent e = ev;
    t.onDownload(e);
  });
}

void WebHttpClient::finished(RequestId id, int status, std::string error, std::string body) {
  auto it = transfers_.find(id);
  // Only the first result counts.
  if (it == transfers_.end() || it->second.done) return;
  Transfer& t = it->second;
  t.done = true;
  if (!t.download) {
    HttpResponse r;
    // A bad HTTP status alone is not an error here: a 404 without an error text arrives with
    // isError false and its body.
    r.isError = !error.empty();
    r.status = status;
    r.errorMessage = std::move(error);
    if (!r.isError) r.body = std::move(body);
    deliver(id, true, [r = std::move(r)](Transfer& done) { done.onResponse(r); });
    return;
  }
  // For a download it is one: a 404 becomes an error text, and a non-empty error keeps
  // writeFileWhole from running. A failed write ends up in error too, and in both cases the event
  // reports 0 bytes.
  if (error.empty() && status >= 400)
    error = "The requested URL returned error: " + std::to_string(status);
  const double received = static_cast<double>(body.size());
  if (error.empty()) error = writeFileWhole(t.directory, t.fileName, body);
  DownloadEvent ev = event(t, DownloadPhase::Ended, status, error.empty() ? received : 0, -1);
  ev.isError = !error.empty();
  ev.errorMessage = std::move(error);
  deliver(id, true, [ev = std::move(ev)](Transfer& done) { done.onDownload(ev); });
}

}  // namespace engine

using engine::RequestId;
using engine::WebHttpClient;

extern "C" {

// Ids cross as doubles, which hold whole numbers exactly up to 2 to the 53rd.
EMSCRIPTEN_KEEPALIVE void qinghe_web_fetch_began(WebHttpClient* client, double id, int status,
                                                 double total) {
  client->began(static_cast<RequestId>(id), status, total);
}
EMSCRIPTEN_KEEPALIVE void qinghe_web_fetch_progress(WebHttpClient* client, double id,
                                                    double received, double total) {
  client->progressed(static_cast<RequestId>(id), received, total);
}
// Takes over error and body (malloc'd by the page; body may be null).
EMSCRIPTEN_KEEPALIVE void qinghe_web_fetch_done(WebHttpClient* client, double id, int status,
                                                char* error, char* body, int length) {
  std::string message = error ? error : "";
  std::string bytes =
      body && length > 0 ? std::string(body, static_cast<std::size_t>(length)) : std::string();
  std::free(error);
  std::free(body);
  client->finished(static_cast<RequestId>(id), status, std::move(message), std::move(bytes));
}
}
