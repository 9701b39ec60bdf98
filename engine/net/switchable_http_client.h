#pragma once

#include <cstddef>
#include <memory>
#include <unordered_set>

#include "engine/core/event_loop.h"
#include "engine/core/lifetime.h"
#include "engine/net/http_client.h"

namespace engine {

// An HttpClient in front of another whose network can be switched off, as on a device without
// a connection. While off, every new request and download fails at the next pump, as a lost
// connection does ("network is off"; a download gets one "ended" event), and nothing reaches
// the inner client; transfers started while on go on. The ids of those failures lie above
// kOfflineIds, beyond the counters of the inner clients. Event thread only.
class SwitchableHttpClient final : public HttpClient {
 public:
  static constexpr RequestId kOfflineIds = RequestId{1} << 62;

  SwitchableHttpClient(EventLoop& loop, std::unique_ptr<HttpClient> inner);
  SwitchableHttpClient(const SwitchableHttpClient&) = delete;
  SwitchableHttpClient& operator=(const SwitchableHttpClient&) = delete;

  void setOnline(bool online) { online_ = online; }
  bool online() const { return online_; }

  RequestId request(HttpRequest request, ResponseHandler onResponse, Token owner = {}) override;
  RequestId download(DownloadRequest request, DownloadHandler onEvent, Token owner = {}) override;
  bool cancel(RequestId id) override;
  // The inner client's: failures while off come in virtual time.
  std::size_t inFlight() const override { return inner_->inFlight(); }
  void poll() override { inner_->poll(); }
  std::size_t wait(TimeMs maxMs) override { return inner_->wait(maxMs); }

 private:
  RequestId failLater(std::function<void()> deliver, Token owner, const std::string& url);

  EventLoop& loop_;
  std::unique_ptr<HttpClient> inner_;
  bool online_ = true;
  RequestId nextOffline_ = kOfflineIds + 1;
  // Failures not yet delivered nor cancelled.
  std::unordered_set<RequestId> offline_;
  Lifetime lifetime_;
};

}  // namespace engine
