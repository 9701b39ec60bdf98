#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/event_loop.h"
#include "engine/core/lifetime.h"
#include "engine/device/temp_dir.h"
#include "engine/net/http_client.h"
#include "services/endpoints.h"
#include "services/envelopes.h"
#include "services/records.h"
#include "services/result.h"
#include "services/service_config.h"
#include "services/transfer_records.h"

namespace qinghe::services {

// A picture saved in the temporary directory.
struct ImageFile {
  std::string directory;
  std::string fileName;
  // directory + "/" + fileName.
  std::string path;

  friend bool operator==(const ImageFile&, const ImageFile&) = default;
};

// The backend client that every screen uses. Each call starts one request and returns at
// once; its handler runs later on the event thread with the typed answer, or with the
// Failure that says why there is none (failureOf: the transfer failed, the body was longer
// than kMaxAnswerBytes, the server refused, or the body was not the JSON expected). Handlers are
// bound to the caller's token (a screen's Lifetime) and never run once that owner has gone; the
// client itself may go before its answers arrive. Requests are built from the configuration
// held when the call is made.
class BackendApi {
 public:
  template <class T>
  using Handler = std::function<void(Result<T>)>;

  // http, loop and temp outlive the client.
  BackendApi(engine::HttpClient& http, engine::EventLoop& loop, const engine::TempDirectory& temp,
             ServiceConfig config = {});

  // Calls made from now on use config; requests already sent keep theirs.
  void setConfig(ServiceConfig config) { config_ = std::move(config); }
  const ServiceConfig& config() const { return config_; }

  // The newest Android version code: the body is a bare whole number.
  engine::RequestId versionCode(engine::Token owner, Handler<std::int64_t> handler);
  // Any answer without the error flag counts as done.
  engine::RequestId login(engine::Token owner, Handler<Done> handler);
  // The `typename` list of the first record of `result`; empty when there is none.
  engine::RequestId typeList(engine::Token owner, Handler<std::vector<std::string>> handler);
  engine::RequestId areas(engine::Token owner, Handler<std::vector<app::Area>> handler);
  engine::RequestId counts(engine::Token owner, Handler<Counts> handler);

  engine::RequestId nearbyStores(const NearbyQuery& query, engine::Token owner,
                                 std::string_view pageToken, Handler<StoreList> handler);
  engine::RequestId areaStores(const AreaQuery& query, engine::Token owner,
                               std::string_view pageToken, Handler<StoreList> handler);
  engine::RequestId searchStores(const SearchQuery& query, engine::Token owner,
                                 std::string_view pageToken, Handler<StoreList> handler);
  engine::RequestId favouriteStores(engine::Token owner, std::string_view pageToken,
                                    Handler<StoreList> handler);
  engine::RequestId userAddedStores(engine::Token owner, std::string_view pageToken,
                                    Handler<UserAddedList> handler);

  // The first record of `result`; an empty `result` is a failure.
  engine::RequestId storeDetail(std::string_view storeKey, engine::Token owner,
                                Handler<StoreDetail> handler);
  // Done only when the reply's `accepted()`; the handler decides.
  engine::RequestId changeFavourite(FavouriteChange change, std::string_view storeKey,
                                    engine::Token owner, Handler<WriteReply> handler);
  // Any answer but a refusal ({"error": true, "msg": …}, whatever the status) counts as
  // done; a refusal fails as Refused with the server's `msg`.
  engine::RequestId rate(std::string_view storeKey, int star, engine::Token owner,
                         Handler<Done> handler);
  // `refused()` carries the `msg` to show; anything else is success.
  engine::RequestId report(std::string_view storeKey, ReportKind kind, std::string_view remark,
                           engine::Token owner, Handler<WriteReply> handler);
  engine::RequestId addStore(const NewStore& store, engine::Token owner,
                             Handler<WriteReply> handler);

  // A refusal fails as Refused with the server's `msg` (a used, expired or wrong code).
  engine::RequestId newTransferCode(engine::Token owner, Handler<TransferCode> handler);
  engine::RequestId useTransferCode(std::string_view code, engine::Token owner,
                                    Handler<TransferMoved> handler);

  engine::RequestId activities(engine::Token owner, std::string_view pageToken,
                               Handler<ActivityList> handler);
  engine::RequestId searchVideos(std::string_view name, engine::Token owner,
                                 std::string_view pageToken, Handler<VideoList> handler);

  // The picture of an activity, file "v" + image. A file of that name already in the
  // temporary directory is used without a request; the handler still runs later, never
  // from inside the call. Returns 0 when no request was sent.
  engine::RequestId activityImage(std::string_view image, engine::Token owner,
                                  Handler<ImageFile> handler);
  // The thumbnail of a video, file "v" + video id, with the same cache rule. A thumbnail is
  // never asked for twice at a time: a call while its download is under way joins it (no
  // request, 0) and its handler gets the same outcome. The download goes on while one of
  // its callers lives; once every one has gone it stops at its next event.
  engine::RequestId videoThumbnail(std::string_view videoId, engine::Token owner,
                                   Handler<ImageFile> handler);
  // Any download into the temporary directory with the cache rule. A name that is not a
  // plain file name fails without a request.
  engine::RequestId image(engine::DownloadRequest request, engine::Token owner,
                          Handler<ImageFile> handler);
  // Thumbnail downloads under way.
  std::size_t thumbnailsInFlight() const { return flights_->size(); }

  // The file when it is already in the temporary directory.
  std::optional<ImageFile> cachedImage(std::string_view fileName) const;

  // Cancels a request; its handler never runs. For a thumbnail download that later calls
  // joined, only the caller that got the id drops out; the download goes on for the others.
  bool cancel(engine::RequestId id);

 private:
  enum class Join { No, Yes };
  engine::RequestId download(engine::DownloadRequest request, engine::Token owner,
                             Handler<ImageFile> handler, Join join);
  engine::RequestId joinedDownload(engine::DownloadRequest request, engine::Token owner,
                                   Handler<ImageFile> handler);

  // Sends request; the body goes through parse (std::optional<T>(std::string_view)).
  template <class T, class Parse>
  engine::RequestId send(engine::HttpRequest request, engine::Token owner, Handler<T> handler,
                         Parse parse);

  // One thumbnail download under way and the callers waiting for it.
  struct Flight {
    struct Waiter {
      engine::Token owner;
      Handler<ImageFile> handler;
      // The caller that started the download and got its id.
      bool holdsId = false;
    };
    std::vector<Waiter> waiters;
    engine::RequestId id = 0;
    // Owns the transfer: it stops once this goes.
    std::unique_ptr<engine::Lifetime> life = std::make_unique<engine::Lifetime>();
  };
  // By file name. Shared with the transfers' handlers, which may outlive this client.
  using Flights = std::map<std::string, Flight, std::less<>>;

  engine::HttpClient& http_;
  engine::EventLoop& loop_;
  const engine::TempDirectory& temp_;
  ServiceConfig config_;
  std::shared_ptr<Flights> flights_ = std::make_shared<Flights>();
};

// Parsers of the answers, for the calls above and for tests: nothing when the body is not
// what the call expects.
std::optional<std::int64_t> parseVersionCode(std::string_view body);
std::optional<std::vector<std::string>> parseTypeList(std::string_view body);
std::optional<std::vector<app::Area>> parseAreas(std::string_view body);
std::optional<Counts> parseCountsAnswer(std::string_view body);
std::optional<StoreDetail> parseStoreDetailAnswer(std::string_view body);

}  // namespace qinghe::services
