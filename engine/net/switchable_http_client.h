#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/core/event_loop.h"
#include "engine/core/lifetime.h"
#include "engine/net/http_client.h"

namespace engine {

// On: requests go out. Off: they fail, as without a connection. Hold: they wait, unanswered,
// as on a very slow network, until the network is switched on (they go out then) or off (they
// fail then).
enum class NetworkState { On, Off, Hold };

// An HttpClient in front of another whose network can be switched off or held. While off,
// every new request and download fails at the next pump, as a lost connection does ("network
// is off"; a download gets one "ended" event), and nothing reaches the inner client. While
// held, new ones wait and are not counted in flight. Transfers that went out go on whatever
// the state. Ids are this client's own. Event thread only.
class SwitchableHttpClient final : public HttpClient {
 public:
  SwitchableHttpClient(EventLoop& loop, std::unique_ptr<HttpClient> inner);
  SwitchableHttpClient(const SwitchableHttpClient&) = delete;
  SwitchableHttpClient& operator=(const SwitchableHttpClient&) = delete;

  void setState(NetworkState state);
  NetworkState state() const { return state_; }
  // Requests and downloads waiting while held.
  std::size_t held() const { return held_.size(); }

  RequestId request(HttpRequest request, ResponseHandler onResponse, Token owner = {}) override;
  RequestId download(DownloadRequest request, DownloadHandler onEvent, Token owner = {}) override;
  bool cancel(RequestId id) override;
  // The inner client's: held and failed ones depend on no network.
  std::size_t inFlight() const override { return inner_->inFlight(); }
  void poll() override { inner_->poll(); }
  std::size_t wait(TimeMs maxMs) override { return inner_->wait(maxMs); }

 private:
  // A request or download as it was asked for; exactly one of the handlers is set.
  struct Transfer {
    RequestId id = 0;
    HttpRequest request{};
    ResponseHandler onResponse{};
    DownloadRequest download{};
    DownloadHandler onEvent{};
    Token owner{};
  };

  RequestId start(Transfer transfer);
  void send(Transfer transfer);
  void failLater(Transfer transfer);

  EventLoop& loop_;
  std::unique_ptr<HttpClient> inner_;
  NetworkState state_ = NetworkState::On;
  RequestId nextId_ = 1;
  struct Sent {
    RequestId inner = 0;
    Token owner{};
  };
  // Sent transfers by this client's id, until their last answer or their owner's end.
  std::unordered_map<RequestId, Sent> sent_;
  std::vector<Transfer> held_;
  // Failures not yet delivered nor cancelled.
  std::unordered_set<RequestId> failing_;
  Lifetime lifetime_;
};

}  // namespace engine
