/*
 * Puts a switch between callers and an inner HTTP client. Both request kinds become a Transfer
 * that start() numbers and routes by state: on to the inner client, off to a zero-delay timer that
 * reports failure, hold to a waiting list that setState() later empties. A pending id sits in
 * sent_, held_ or failing_, and cancel() searches all three.
 */
#include "engine/net/switchable_http_client.h"

#include <algorithm>
#include <string>
#include <utility>

namespace engine {

namespace {

constexpr const char* kOffline = "network is off";

}  // namespace

SwitchableHttpClient::SwitchableHttpClient(EventLoop& loop, std::unique_ptr<HttpClient> inner)
    : loop_(loop), inner_(std::move(inner)) {}

void SwitchableHttpClient::setState(NetworkState state) {
  state_ = state;
  if (state == NetworkState::Hold) return;
  std::vector<Transfer> waiting = std::move(held_);
  held_.clear();
  for (Transfer& t : waiting) {
    if (!t.owner.alive()) continue;
    if (state == NetworkState::On)
      send(std::move(t));
    else
      failLater(std::move(t));
  }
}

RequestId SwitchableHttpClient::request(HttpRequest request, ResponseHandler onResponse,
                                        Token owner) {
  Transfer t;
  t.request = std::move(request);
  t.onResponse = std::move(onResponse);
  t.owner = owner;
  return start(std::move(t));
}

RequestId SwitchableHttpClient::download(DownloadRequest request, DownloadHandler onEvent,
                                         Token owner) {
  Transfer t;
  t.download = std::move(request);
  t.onEvent = std::move(onEvent);
  t.owner = owner;
  return start(std::move(t));
}

RequestId SwitchableHttpClient::start(Transfer transfer) {
  // The answers of a gone owner never come, so nothing else forgets their ids.
  std::erase_if(sent_, [](const auto& entry) { return !entry.second.owner.alive(); });
  transfer.id = nextId_++;
  const RequestId id = transfer.id;
  switch (state_) {
    case NetworkState::On:
      send(std::move(transfer));
      break;
    case NetworkState::Off:
      failLater(std::move(transfer));
      break;
    case NetworkState::Hold:
      held_.push_back(std::move(transfer));
      break;
  }
  return id;
}

void SwitchableHttpClient::send(Transfer t) {
  const RequestId id = t.id;
  // lifetime_ is declared last and so is destroyed first; the token keeps a handler that outlives
  // it from touching sent_.
  const Token alive = lifetime_.token();
  RequestId inner = 0;
  if (t.onResponse) {
    inner = inner_->request(
        std::move(t.request),
        [this, alive, id, handler = std::move(t.onResponse)](const HttpResponse& r) {
          if (alive.alive()) sent_.erase(id);
          handler(r);
        },
        t.owner);
  } else {
    inner = inner_->download(
        std::move(t.download),
        [this, alive, id, handler = std::move(t.onEvent)](const DownloadEvent& e) {
          // "began" and "progress" leave the id in place, so the download can still be cancelled
          // between events.
          if (alive.alive() && e.phase == DownloadPhase::Ended) sent_.erase(id);
          handler(e);
        },
        t.owner);
  }
  // The inner id is known only now. Storing it after the call relies on handlers never running
  // inside request() or download(): one that did would find nothing to erase, and this line would
  // then leave a stale entry.
  sent_[id] = Sent{inner, t.owner};
}

void SwitchableHttpClient::failLater(Transfer t) {
  const RequestId id = t.id;
  failing_.insert(id);
  // Copied first, since t is moved into the lambda below.
  const std::string url = t.onResponse ? t.request.url : t.download.url;
  loop_.after(
      0,
      [this, t = std::move(t)] {
        // cancel() does not stop the timer; it takes the id out of failing_, and the erase here
        // then returns 0.
        if (failing_.erase(t.id) == 0 || !t.owner.alive()) return;
        if (t.onResponse) {
          t.onResponse(HttpResponse{true, 0, {}, kOffline});
          return;
        }
        DownloadEvent ended;
        ended.phase = DownloadPhase::Ended;
        ended.isError = true;
        ended.directory = t.download.directory;
        ended.fileName = t.download.fileName;
        ended.errorMessage = kOffline;
        t.onEvent(ended);
      },
      lifetime_.token(), "offline answer " + url);
}

bool SwitchableHttpClient::cancel(RequestId id) {
  if (failing_.erase(id) != 0) return true;
  const auto held =
      std::find_if(held_.begin(), held_.end(), [id](const Transfer& t) { return t.id == id; });
  if (held != held_.end()) {
    held_.erase(held);
    return true;
  }
  const auto sent = sent_.find(id);
  if (sent == sent_.end()) return false;
  const RequestId inner = sent->second.inner;
  sent_.erase(sent);
  // The two clients number their requests separately, so the inner id is passed on.
  return inner_->cancel(inner);
}

}  // namespace engine
