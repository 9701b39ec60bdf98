#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>

#include "engine/core/event_loop.h"
#include "engine/core/lifetime.h"
#include "engine/net/http_client.h"

namespace engine {

struct WebHttpClientOptions {
  TimeMs defaultTimeoutMs = HttpClient::kDefaultTimeoutMs;
  // A response body (or download) larger than this fails instead of filling memory.
  std::size_t maxBodyBytes = std::size_t{64} << 20;
};

// HttpClient on the browser's fetch. The page runs the transfers; what they bring is posted
// to the event loop, bound to the request's owner, so handlers run later than the call and
// never after a cancel. Only http and https are allowed; a request with a bad URL or header
// fails without going out. Downloads are kept in the page's in-memory file system, written
// whole under their name once complete (a status of 400 or more saves nothing). Event thread
// only; the client lives as long as the page.
class WebHttpClient final : public HttpClient {
 public:
  explicit WebHttpClient(EventLoop& loop, WebHttpClientOptions options = {});
  ~WebHttpClient() override;
  WebHttpClient(const WebHttpClient&) = delete;
  WebHttpClient& operator=(const WebHttpClient&) = delete;

  RequestId request(HttpRequest request, ResponseHandler onResponse, Token owner = {}) override;
  RequestId download(DownloadRequest request, DownloadHandler onEvent, Token owner = {}) override;
  bool cancel(RequestId id) override;
  std::size_t inFlight() const override { return transfers_.size(); }
  // Transfers move on by themselves in the page.
  void poll() override {}
  std::size_t wait(TimeMs) override { return inFlight(); }

  // From the page.
  void began(RequestId id, int status, double total);
  void progressed(RequestId id, double received, double total);
  void finished(RequestId id, int status, std::string error, std::string body);

 private:
  struct Transfer {
    bool download = false;
    ResponseHandler onResponse;
    DownloadHandler onDownload;
    Token owner;
    std::string label;
    std::string directory;
    std::string fileName;
    ProgressReports progress = ProgressReports::Off;
    bool beganSent = false;
    bool done = false;
  };

  RequestId start(Transfer transfer, const std::string& url, const HttpHeaders& headers,
                  HttpMethod method, const std::string& body, TimeMs timeoutMs,
                  std::size_t maxBytes);
  // Runs fn on the event loop if the transfer is still there then; a final delivery ends it.
  void deliver(RequestId id, bool final, std::function<void(Transfer&)> fn);
  DownloadEvent event(const Transfer& t, DownloadPhase phase, int status, double received,
                      double total) const;

  EventLoop& loop_;
  WebHttpClientOptions options_;
  RequestId nextId_ = 1;
  std::unordered_map<RequestId, Transfer> transfers_;
  Lifetime lifetime_;
};

}  // namespace engine
