#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "engine/core/event_loop.h"
#include "engine/net/http_client.h"

namespace engine {

enum class PollOnFrames { Yes, No };

struct CurlHttpClientOptions {
  TimeMs defaultTimeoutMs = HttpClient::kDefaultTimeoutMs;
  // A response body larger than this fails the request instead of filling memory.
  std::size_t maxBodyBytes = std::size_t{64} << 20;
  std::string userAgent = "qinghe";
  // Yes: the client polls itself on every frame of the loop.
  PollOnFrames pollOnFrames = PollOnFrames::Yes;
};

// HttpClient on libcurl's multi interface, driven from the event thread: transfers move on only
// inside poll() and wait(), which run the handlers through the loop's invoke(). Only http and
// https are allowed, redirects included. The client must not be destroyed from its own
// handlers; destroying it drops every pending transfer without a callback.
class CurlHttpClient final : public HttpClient {
 public:
  explicit CurlHttpClient(EventLoop& loop, CurlHttpClientOptions options = {});
  ~CurlHttpClient() override;
  CurlHttpClient(const CurlHttpClient&) = delete;
  CurlHttpClient& operator=(const CurlHttpClient&) = delete;

  RequestId request(HttpRequest request, ResponseHandler onResponse, Token owner = {}) override;
  RequestId download(DownloadRequest request, DownloadHandler onEvent, Token owner = {}) override;
  bool cancel(RequestId id) override;
  std::size_t inFlight() const override;
  void poll() override;
  std::size_t wait(TimeMs maxMs) override;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace engine
