/*
 * Turns each backend call into a request built from the current configuration, a parser for its
 * answer and a handler bound to the caller's token. JSON calls all go through send, which hands
 * the handler either the parsed value or a Failure. Image calls go through download, which first
 * looks in the temporary directory and otherwise fetches the file. Thumbnails take a further step:
 * callers wanting the same file share one entry in flights_, which the transfer's handler also
 * holds, so that it can finish without the client.
 */
#include "services/backend_api.h"

#include <utility>

#include "engine/net/download_file.h"

namespace qinghe::services {

std::optional<std::int64_t> parseVersionCode(std::string_view body) {
  const auto value = json::parse(body);
  if (!value) return std::nullopt;
  if (value->is_number_integer() || value->is_number_unsigned()) return json::whole(*value);
  if (value->is_number_float() || value->is_string()) {
    // Only a whole number counts: "12", 12.0; not "12.5" or "abc".
    const auto d = json::number(*value);
    const auto w = json::whole(*value);
    // Both readings must exist and agree, which is how a fraction is turned away.
    if (!d || !w || *d != static_cast<double>(*w)) return std::nullopt;
    return w;
  }
  return std::nullopt;
}

std::optional<std::vector<std::string>> parseTypeList(std::string_view body) {
  const auto page = parseListEnvelope(body);
  if (!page) return std::nullopt;
  // An empty list is a valid answer here, unlike a body without the envelope, which is a failure.
  if (page->result.empty()) return std::vector<std::string>{};
  return json::textListAt(page->result.front(), "typename");
}

std::optional<std::vector<app::Area>> parseAreas(std::string_view body) {
  auto page = parseListPage<app::Area>(body, parseArea);
  if (!page) return std::nullopt;
  return std::move(page->result);
}

std::optional<Counts> parseCountsAnswer(std::string_view body) {
  const auto answer = json::parseObject(body);
  if (!answer) return std::nullopt;
  return parseCounts(*answer);
}

std::optional<StoreDetail> parseStoreDetailAnswer(std::string_view body) {
  const auto page = parseListEnvelope(body);
  // The emptiness test also guards front(), which must not be called on an empty list.
  if (!page || page->result.empty()) return std::nullopt;
  return parseStoreDetail(page->result.front());
}

namespace {

// Accepts any body, even an empty one; send has already sorted out responses with the error flag
// before it calls a parser.
std::optional<Done> anyAnswer(std::string_view) {
  return Done{};
}

// Done for any body but a refusal, which fails as one (failureOf).
std::optional<Done> unlessRefused(std::string_view body) {
  const auto answer = json::parseObject(body);
  // A body that is not a JSON object has no refusal to find and so counts as done. Returning
  // nothing makes send report the failure from the whole response.
  if (answer && refusalMsg(*answer)) return std::nullopt;
  return Done{};
}

// Adapts a parser of one record into the parser of a whole list page that send expects. T is
// deduced from the record parser's return type.
template <class T>
auto listOf(T (*parseRecord)(const json::Json&)) {
  return [parseRecord](std::string_view body) { return parseListPage<T>(body, parseRecord); };
}

}  // namespace

BackendApi::BackendApi(engine::HttpClient& http, engine::EventLoop& loop,
                       const engine::TempDirectory& temp, ServiceConfig config)
    : http_(http), loop_(loop), temp_(temp), config_(std::move(config)) {}

// T comes from the handler's type, and parse has to return something that converts to
// std::optional<T>. The parser runs only when the response has no error flag.
template <class T, class Parse>
engine::RequestId BackendApi::send(engine::HttpRequest request, engine::Token owner,
                                   Handler<T> handler, Parse parse) {
  // Set here so that the same size limit holds for every call that goes through send.
  request.maxBodyBytes = kMaxAnswerBytes;
  // Captures nothing of this client, so an answer may arrive after it has gone.
  return http_.request(
      std::move(request),
      [handler = std::move(handler), parse = std::move(parse)](const engine::HttpResponse& r) {
        // An empty handler is allowed: the request is still sent and its answer dropped.
        if (!handler) return;
        if (!r.isError) {
          if (std::optional<T> value = parse(r.body)) {
            handler(std::move(*value));
            return;
          }
        }
        // Reached both for an error response and for a body that parse turned down, so failureOf
        // gets the full response to tell the cases apart.
        handler(failureOf(r));
      },
      owner);
}

engine::RequestId BackendApi::versionCode(engine::Token owner, Handler<std::int64_t> handler) {
  return send(versionRequest(config_), owner, std::move(handler), parseVersionCode);
}

engine::RequestId BackendApi::login(engine::Token owner, Handler<Done> handler) {
  return send(loginRequest(config_), owner, std::move(handler), anyAnswer);
}

engine::RequestId BackendApi::typeList(engine::Token owner,
                                       Handler<std::vector<std::string>> handler) {
  return send(typeListRequest(config_), owner, std::move(handler), parseTypeList);
}

engine::RequestId BackendApi::areas(engine::Token owner, Handler<std::vector<app::Area>> handler) {
  return send(cityRequest(config_), owner, std::move(handler), parseAreas);
}

engine::RequestId BackendApi::counts(engine::Token owner, Handler<Counts> handler) {
  return send(countRequest(config_), owner, std::move(handler), parseCountsAnswer);
}

engine::RequestId BackendApi::nearbyStores(const NearbyQuery& query, engine::Token owner,
                                           std::string_view pageToken, Handler<StoreList> handler) {
  return send(nearbyStoresRequest(config_, query, pageToken), owner, std::move(handler),
              listOf(parseStoreSummary));
}

engine::RequestId BackendApi::areaStores(const AreaQuery& query, engine::Token owner,
                                         std::string_view pageToken, Handler<StoreList> handler) {
  return send(areaStoresRequest(config_, query, pageToken), owner, std::move(handler),
              listOf(parseStoreSummary));
}

engine::RequestId BackendApi::searchStores(const SearchQuery& query, engine::Token owner,
                                           std::string_view pageToken, Handler<StoreList> handler) {
  return send(storeSearchRequest(config_, query, pageToken), owner, std::move(handler),
              listOf(parseStoreSummary));
}

engine::RequestId BackendApi::favouriteStores(engine::Token owner, std::string_view pageToken,
                                              Handler<StoreList> handler) {
  return send(favouriteListRequest(config_, pageToken), owner, std::move(handler),
              listOf(parseStoreSummary));
}

// Records are read with the same parser as the other store lists; only the handler's list type is
// named differently.
engine::RequestId BackendApi::userAddedStores(engine::Token owner, std::string_view pageToken,
                                              Handler<UserAddedList> handler) {
  return send(userAddedListRequest(config_, pageToken), owner, std::move(handler),
              listOf(parseStoreSummary));
}

engine::RequestId BackendApi::storeDetail(std::string_view storeKey, engine::Token owner,
                                          Handler<StoreDetail> handler) {
  return send(storeDetailRequest(config_, storeKey), owner, std::move(handler),
              parseStoreDetailAnswer);
}

engine::RequestId BackendApi::changeFavourite(FavouriteChange change, std::string_view storeKey,
                                              engine::Token owner, Handler<WriteReply> handler) {
  return send(favouriteRequest(config_, change, storeKey), owner, std::move(handler),
              parseWriteReply);
}

// Uses unlessRefused, so the body matters only when it carries a refusal; its other content is not
// read.
engine::RequestId BackendApi::rate(std::string_view storeKey, int star, engine::Token owner,
                                   Handler<Done> handler) {
  return send(scoreRequest(config_, storeKey, star), owner, std::move(handler), unlessRefused);
}

engine::RequestId BackendApi::report(std::string_view storeKey, ReportKind kind,
                                     std::string_view remark, engine::Token owner,
                                     Handler<WriteReply> handler) {
  return send(reportRequest(config_, storeKey, kind, remark), owner, std::move(handler),
              parseWriteReply);
}

engine::RequestId BackendApi::addStore(const NewStore& store, engine::Token owner,
                                       Handler<WriteReply> handler) {
  return send(addStoreRequest(config_, store), owner, std::move(handler), parseWriteReply);
}

engine::RequestId BackendApi::newTransferCode(engine::Token owner, Handler<TransferCode> handler) {
  return send(transferCodeRequest(config_), owner, std::move(handler), parseTransferCodeAnswer);
}

engine::RequestId BackendApi::useTransferCode(std::string_view code, engine::Token owner,
                                              Handler<TransferMoved> handler) {
  return send(transferUseRequest(config_, code), owner, std::move(handler),
              parseTransferMovedAnswer);
}

engine::RequestId BackendApi::activities(engine::Token owner, std::string_view pageToken,
                                         Handler<ActivityList> handler) {
  return send(activityListRequest(config_, pageToken), owner, std::move(handler),
              listOf(parseActivity));
}

engine::RequestId BackendApi::searchVideos(std::string_view name, engine::Token owner,
                                           std::string_view pageToken, Handler<VideoList> handler) {
  return send(videoSearchRequest(config_, name, pageToken), owner, std::move(handler),
              listOf(parseVideo));
}

engine::RequestId BackendApi::activityImage(std::string_view image, engine::Token owner,
                                            Handler<ImageFile> handler) {
  // The parameter image hides the method of that name, hence this->. This path does not join
  // downloads, so two calls made before the file exists send two requests.
  return this->image(activityImageDownload(config_, image, temp_.path()), owner,
                     std::move(handler));
}

engine::RequestId BackendApi::videoThumbnail(std::string_view videoId, engine::Token owner,
                                             Handler<ImageFile> handler) {
  return download(thumbnailDownload(config_, videoId, temp_.path()), owner, std::move(handler),
                  Join::Yes);
}

// Looks only at whether the file exists, so whatever is stored under that name is taken as the
// picture.
std::optional<ImageFile> BackendApi::cachedImage(std::string_view fileName) const {
  if (!temp_.exists(fileName)) return std::nullopt;
  return ImageFile{temp_.path(), std::string(fileName), temp_.pathOf(fileName)};
}

engine::RequestId BackendApi::image(engine::DownloadRequest request, engine::Token owner,
                                    Handler<ImageFile> handler) {
  return download(std::move(request), owner, std::move(handler), Join::No);
}

namespace {

Result<ImageFile> outcomeOf(const engine::DownloadEvent& event) {
  if (event.isError) {
    // A status of 400 or more means the server answered with an error, such as 404. Any other
    // failed event, for example one with status 0, counts as a network failure.
    const auto kind = event.status >= 400 ? Failure::Kind::HttpStatus : Failure::Kind::Network;
    return Failure{kind, event.status, event.errorMessage};
  }
  return ImageFile{event.directory, event.fileName, event.directory + "/" + event.fileName};
}

}  // namespace

// Settles the cases that need no transfer, then either joins or starts one. The name is checked
// before the directory is searched, so a name with a path in it is never looked up.
engine::RequestId BackendApi::download(engine::DownloadRequest request, engine::Token owner,
                                       Handler<ImageFile> handler, Join join) {
  // The paths below call the handler without testing it, and calling an empty std::function
  // throws.
  if (!handler) handler = [](Result<ImageFile>) {};
  const bool plain = engine::isPlainFileName(request.fileName);
  if (!plain || temp_.exists(request.fileName)) {
    // A name that is no plain file name came from a record the server sent.
    Result<ImageFile> found = Failure{Failure::Kind::BadBody, 0,
                                      plain ? "cached file vanished" : "not a plain file name"};
    // The file is looked up a second time to build the result. If it was removed since the first
    // test, the failure set above stands.
    if (auto cached = plain ? cachedImage(request.fileName) : std::nullopt) found = *cached;
    // Posted to the loop instead of called directly, so the caller has its return value before the
    // handler runs, just as with a real request.
    loop_.post([handler = std::move(handler), found] { handler(found); }, owner,
               "cached image " + request.fileName);
    return 0;
  }
  // Replaces any directory the request came with, so that the file lands where the cache test
  // looks for it next time.
  request.directory = temp_.path();
  if (join == Join::Yes) return joinedDownload(std::move(request), owner, std::move(handler));
  return http_.download(
      std::move(request),
      [handler = std::move(handler)](const engine::DownloadEvent& event) {
        // Earlier events only report progress; the handler runs once, for the event that ends the
        // download.
        if (event.phase == engine::DownloadPhase::Ended) handler(outcomeOf(event));
      },
      owner);
}

// The first caller for a file name creates the flight and starts the transfer; later ones only add
// themselves to its waiters. For example, of three calls for one thumbnail the first gets the
// request id and the other two get 0, and all three handlers receive the same outcome.
engine::RequestId BackendApi::joinedDownload(engine::DownloadRequest request, engine::Token owner,
                                             Handler<ImageFile> handler) {
  auto& flights = *flights_;
  if (auto running = flights.find(request.fileName); running != flights.end()) {
    running->second.waiters.push_back({owner, std::move(handler)});
    return 0;
  }
  // Copied before the request is moved away, since the name is still needed as the key.
  const std::string fileName = request.fileName;
  Flight& flight = flights[fileName];
  flight.waiters.push_back({owner, std::move(handler), true});
  // The transfer is bound to the flight's own lifetime, not to the first caller's token. Otherwise
  // the download would stop for everyone when that first caller went.
  const engine::Token transfer = flight.life->token();
  const engine::RequestId id = http_.download(
      std::move(request),
      [flights = flights_, fileName](const engine::DownloadEvent& event) {
        auto it = flights->find(fileName);
        // The flight may have been dropped in the meantime, by cancel for example; then nobody is
        // left to tell.
        if (it == flights->end()) return;
        std::vector<Flight::Waiter>& waiters = it->second.waiters;
        // Callers that have gone are removed at each event, which is what lets the test below
        // notice that none is left.
        std::erase_if(waiters, [](const Flight::Waiter& w) { return !w.owner.alive(); });
        if (event.phase != engine::DownloadPhase::Ended) {
          // Nobody waits any more: dropping the flight stops the transfer.
          if (waiters.empty()) flights->erase(it);
          return;
        }
        // Built before the flight is erased, as erasing it ends the lifetime that owns this
        // transfer.
        const Result<ImageFile> outcome = outcomeOf(event);
        // Taken out first: a handler may ask for the same file again.
        std::vector<Flight::Waiter> done = std::move(waiters);
        flights->erase(it);
        for (Flight::Waiter& w : done) {
          // Tested again for each waiter, because a handler that ran earlier in this loop may have
          // ended the owner of a later one.
          if (w.owner.alive()) w.handler(outcome);
        }
      },
      transfer);
  // Looked up again instead of using the reference above, which would dangle if the flight had
  // already been removed. Until this line the flight's id is 0, which cancel never matches.
  if (auto it = flights.find(fileName); it != flights.end()) it->second.id = id;
  return id;
}

// Thumbnail flights are searched first, since their id may stand for several callers; other ids go
// straight to the HTTP client. An id of 0, which cached and joined calls return, skips the search,
// so it cannot match a flight whose id is not set yet.
bool BackendApi::cancel(engine::RequestId id) {
  auto& flights = *flights_;
  for (auto it = flights.begin(); id != 0 && it != flights.end(); ++it) {
    Flight& flight = it->second;
    if (flight.id != id) continue;
    // Removes only the caller that started the download. With two joined callers left the transfer
    // goes on for them; with none left the flight is erased and the request cancelled.
    std::erase_if(flight.waiters, [](const Flight::Waiter& w) { return w.holdsId; });
    if (flight.waiters.empty()) {
      flights.erase(it);
      return http_.cancel(id);
    }
    return true;
  }
  return http_.cancel(id);
}

}  // namespace qinghe::services
