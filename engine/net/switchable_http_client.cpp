#include "engine/net/switchable_http_client.h"

#include <string>
#include <utility>

namespace engine {

namespace {

constexpr const char* kOffline = "network is off";

}  // namespace

SwitchableHttpClient::SwitchableHttpClient(EventLoop& loop, std::unique_ptr<HttpClient> inner)
    : loop_(loop), inner_(std::move(inner)) {}

RequestId SwitchableHttpClient::request(HttpRequest request, ResponseHandler onResponse,
                                        Token owner) {
  if (online_) return inner_->request(std::move(request), std::move(onResponse), owner);
  return failLater(
      [onResponse = std::move(onResponse)] {
        onResponse(HttpResponse{true, 0, {}, kOffline});
      },
      owner, request.url);
}

RequestId SwitchableHttpClient::download(DownloadRequest request, DownloadHandler onEvent,
                                         Token owner) {
  if (online_) return inner_->download(std::move(request), std::move(onEvent), owner);
  DownloadEvent ended;
  ended.phase = DownloadPhase::Ended;
  ended.isError = true;
  ended.directory = request.directory;
  ended.fileName = request.fileName;
  ended.errorMessage = kOffline;
  return failLater([onEvent = std::move(onEvent), ended] { onEvent(ended); }, owner, request.url);
}

bool SwitchableHttpClient::cancel(RequestId id) {
  if (id > kOfflineIds) return offline_.erase(id) != 0;
  return inner_->cancel(id);
}

RequestId SwitchableHttpClient::failLater(std::function<void()> deliver, Token owner,
                                          const std::string& url) {
  const RequestId id = nextOffline_++;
  offline_.insert(id);
  loop_.after(
      0,
      [this, id, owner, deliver = std::move(deliver)] {
        if (offline_.erase(id) != 0 && owner.alive()) deliver();
      },
      lifetime_.token(), "offline answer " + url);
  return id;
}

}  // namespace engine
