/*
 * Turns one HTTP request into one Response: dispatch() picks the part of the server that owns the
 * path, and for /v1/ walks the kRoutes table to a small handler. A handler reads its input through
 * RequestFields, which holds on to a refusal until the handler asks failed(), so that check has to
 * come before the values are used or stored. Handlers that write pass through writer() first,
 * which checks and counts the device. Paged lists hand out a token made from the last row and
 * accept it again through cursorOf(), which ties it to the same list and filters. mayBlock() and
 * routeOf() read the same table, so a route added there is scheduled and labelled without further
 * code. Exceptions from the handlers are turned into 503 or 500 answers in handleRequest().
 */
#include "server/api/api.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <sstream>

#include "server/api/api_records.h"
#include "server/api/detail_hours.h"
#include "server/api/health_routes.h"
#include "server/api/metrics_route.h"
#include "server/api/store_page_json.h"
#include "server/api/transfer_routes.h"
#include "server/api/watching.h"
#include "server/api/webapp_files.h"
#include "server/console/console.h"
#include "server/devservices/dev_services.h"
#include "server/geo/geo.h"
#include "server/http/problem_log.h"
#include "server/http/request_fields.h"
#include "server/stores/areas.h"
#include "server/stores/store_validation.h"
#include "server/stores/text_rules.h"
#include "server/text/text_fold.h"

namespace qinghe::server {
namespace {

using nlohmann::json;

constexpr std::string_view kPrefix = "/v1/";
// Compared byte for byte with the names a client sends in typeFilter(), so changing the text
// changes what clients must send to ask for every type.
constexpr const char* kAllTypes = "所有分類";
constexpr const char* kUnknownStore = "查無此店家";

// The replace handler turns bytes that are not valid UTF-8 into U+FFFD. With the library's default
// handler, one bad byte in a stored text would throw and fail the whole answer. The -1 gives
// compact output on one line, and false leaves non-ASCII text unescaped.
std::string dump(const json& j) {
  return j.dump(-1, ' ', false, json::error_handler_t::replace);
}

Response jsonResponse(const json& j, int status = 200) {
  Response r;
  r.status = status;
  r.body = dump(j);
  return r;
}

Response writeOk(const std::string& msg = "") {
  return jsonResponse({{"error", false}, {"msg", msg}});
}

// The answer to a request that is not done: {"error": true, "msg": ...} with the status of
// its kind.
Response refusal(const Failure& f) {
  // The switch has no default, so a compiler that warns about unhandled enumerators points here
  // when a kind is added. The kinds that break out, and a value without a case, end at the 409
  // below.
  switch (f.kind) {
    case Failure::Kind::BadRequest:
      return errorResponse(400, f.msg);
    case Failure::Kind::TooMany:
      return errorResponse(429, f.msg);
    case Failure::Kind::UnknownStore:
    case Failure::Kind::UnknownTarget:
    case Failure::Kind::UnknownOperator:
      return errorResponse(404, f.msg);
    case Failure::Kind::WrongState:
    case Failure::Kind::Duplicate:
    case Failure::Kind::Taken:
      break;
  }
  return errorResponse(409, f.msg);
}

Response badRequest(std::string msg) {
  return refusal(failure(Failure::Kind::BadRequest, std::move(msg)));
}

// The device id of a request that reads nothing else.
Result<std::string> deviceOf(const Request& req) {
  RequestFields in(req);
  std::string device = in.device();
  // The text returned by device() means something only while failed() is false, so the check
  // stands between reading and returning it.
  if (in.failed()) return in.failure();
  return device;
}

// Counts a write of `device`; TooMany when it wrote too often in the last minute.
Result<Done> countWrite(const std::string& device, const ApiContext& c) {
  // Without a limiter each write passes and the clock is not read. allow() is asked once per
  // write, so a handler should not call this a second time for the same request.
  if (c.writeLimits && !c.writeLimits->allow(device, nowOf(c)))
    return failure(Failure::Kind::TooMany, "操作太頻繁，請稍後再試");
  return Done{};
}

// The device of a write, read and counted; the refusal when it is bad or wrote too often.
Result<std::string> writer(RequestFields& in, const ApiContext& c) {
  // The id is checked before it is counted, so a malformed id never reaches the limiter. Handlers
  // call this before readBody(), which means that a write whose body is later refused has still
  // used up part of the device's allowance.
  std::string device = in.device();
  if (in.failed()) return in.failure();
  if (auto counted = countWrite(device, c); !counted) return counted.error();
  return device;
}

// Splits at commas, strips spaces (not tabs) from both ends of each part and drops empty parts: "
// a, ,b," gives "a" and "b". Order and repeats are kept.
std::vector<std::string> splitList(const std::string& text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  // start may equal the size: for "a," the second pass starts at 2, finds an empty part and no
  // comma, and leaves through the break. Empty text takes the same way out and gives an empty
  // list.
  while (start <= text.size()) {
    auto comma = text.find(',', start);
    std::string part =
        text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    while (!part.empty() && part.front() == ' ')
      part.erase(part.begin());
    while (!part.empty() && part.back() == ' ')
      part.pop_back();
    if (!part.empty()) out.push_back(part);
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return out;
}

// The stored spelling of a county named in any variant spelling.
std::optional<std::string> storedCounty(AppStorage& storage, const std::string& name) {
  // An exact name is answered by isCounty() without going through the areas. Empty and unknown
  // names both give nullopt, and the callers differ in what they make of it: nearby() drops the
  // county filter, area() keeps the name as sent.
  if (name.empty()) return std::nullopt;
  if (storage.isCounty(name)) return name;
  return knownCounty(storage.areas(), name);
}

// The stored spelling of a town of `county` named in any variant spelling; the name as given
// when the county has no such town.
std::string storedTown(AppStorage& storage, const std::string& county, const std::string& town) {
  return knownTown(storage.areas(), county, town).value_or(town);
}

// Type filter: "" or "所有分類" among the names means every type.
std::vector<std::string> typeFilter(const std::string& text) {
  auto types = splitList(text);
  if (types.empty() || std::find(types.begin(), types.end(), kAllTypes) != types.end()) return {};
  // Sorting and removing repeats gives one form to each set of types, so "b,a,b" and "a,b" produce
  // the same filter digest and a page token stays usable when the client reorders its names.
  std::sort(types.begin(), types.end());
  types.erase(std::unique(types.begin(), types.end()), types.end());
  return types;
}

// Each item is followed by the separator, the last one too, so different lists do not run
// together: {"ab"} gives "ab\x1f" while {"a","b"} gives "a\x1fb\x1f". The result goes into filter
// digests; changing the form makes tokens already handed out fail the filter check.
std::string joined(const std::vector<std::string>& items) {
  std::string out;
  for (const auto& i : items)
    out += i + '\x1f';
  return out;
}

// The cursor of `pageToken`, checked against the list and filters of this request; `in` refuses
// a bad one.
std::optional<PageCursor> cursorOf(const Request& req, RequestFields& in, const ApiContext& c,
                                   const std::string& list, const std::string& filter) {
  auto token = req.queryValue("pageToken");
  // nullopt has two meanings: there is no token, so this is the first page, or the request is
  // refused. Callers have to ask in.failed() afterwards to tell them apart. A request that has
  // already failed keeps its earlier refusal and its token is not decoded.
  if (in.failed() || !token || token->empty()) return std::nullopt;
  auto cursor = c.tokens.decode(*token);
  if (!cursor) {
    in.refuse("invalid pageToken: not a token issued by this server");
  } else if (cursor->list != list) {
    in.refuse("invalid pageToken: it belongs to another list");
  } else if (cursor->filter != filter) {
    in.refuse("invalid pageToken: the filters differ from the first page");
  } else {
    return cursor;
  }
  return std::nullopt;
}

json storeList(const Page<StoreRow>& page) {
  json result = json::array();
  for (const auto& row : page.rows)
    result.push_back(summaryRecord(row));
  return result;
}

// Nearby, area and search lists share the store query and its cursor.
Response storePage(const Request& req, RequestFields& in, AppStorage& storage, const ApiContext& c,
                   StoreQuery query, const std::string& list, const std::string& filter) {
  // From the second page on, the order and the origin come from the token and replace those in the
  // request. A phone that moves between pages therefore keeps the distances of its first page;
  // measured from a new origin, rows could be repeated or skipped.
  auto cursor = cursorOf(req, in, c, list, filter);
  if (in.failed()) return refusal(in.failure());
  int sort = static_cast<int>(query.order);
  if (cursor) {
    sort = cursor->sort;
    // The number is checked before the cast, so that a value outside 0 to 2 is refused instead of
    // becoming a StoreOrder that no code expects.
    if (sort < 0 || sort > 2) return badRequest("invalid pageToken: unknown order");
    query.order = static_cast<StoreOrder>(sort);
    query.originLat = cursor->lat;
    query.originLon = cursor->lon;
    // The keyset carries the score, distance, name and key of the last row sent, whichever order
    // is in use, so the query can go on after that row rather than count an offset.
    query.after = StoreKeyset{cursor->score, cursor->distance, cursor->name, cursor->key};
  }
  query.limit = kPageSize;
  auto page = storage.findStores(query);
  std::string next;
  // next stays empty on the last page, which is how the client learns to stop. The test for empty
  // rows keeps back() from being called on an empty vector.
  if (page.more && !page.rows.empty()) {
    const auto& last = page.rows.back();
    PageCursor pc;
    pc.list = list;
    pc.filter = filter;
    pc.sort = sort;
    pc.lat = query.originLat;
    pc.lon = query.originLon;
    // The token holds the rounded score rather than the sum and count, so the position it marks
    // must be compared with scores rounded in the same way.
    pc.score = roundedScore(last.ratingSum, last.ratingCount);
    pc.distance = last.distance;
    pc.name = last.store.name;
    pc.key = last.store.key;
    next = c.tokens.encode(pc);
  }
  Response r;
  r.body = storePageJson(page.rows, next, page.total);
  return r;
}

Response nearby(const Request& req, AppStorage& storage, const ApiContext& c) {
  RequestFields in(req);
  // Called for its check alone: a bad device id is remembered in `in` and refused further down,
  // together with faults in the other fields.
  in.device();
  in.readBody();
  const std::string name = in.optionalText("name").value_or("");
  StoreQuery q;
  q.originLat = in.degrees("lat2", 90);
  q.originLon = in.degrees("lon2", 180);
  q.types = typeFilter(in.optionalText("typename").value_or(""));
  auto sort = in.optionalText("sort");
  // A missing or empty sort means distance, the same as "1". Text other than "1" and "2" is
  // refused, not treated as the default.
  if (!sort || *sort == "1" || sort->empty()) {
    q.order = StoreOrder::Distance;
  } else if (*sort == "2") {
    q.order = StoreOrder::RatingThenDistance;
  } else {
    in.refuse("field \"sort\" must be \"1\" (distance) or \"2\" (rating)");
  }
  if (in.failed()) return refusal(in.failure());
  // A name that is no known county leaves q.county unset, so the list is not narrowed to a county
  // and no error is given.
  if (auto county = storedCounty(storage, name)) q.county = *county;
  // The digest takes the name as sent, not the stored spelling, so a client must repeat the same
  // spelling on later pages. Sort and coordinates are left out because the token itself carries
  // them. The \x1e keeps the name apart from the types.
  const std::string filter = filterDigest(name + '\x1e' + joined(q.types));
  return storePage(req, in, storage, c, std::move(q), "nearby", filter);
}

Response area(const Request& req, AppStorage& storage, const ApiContext& c) {
  RequestFields in(req);
  in.device();
  in.readBody();
  const std::string name = in.text("name");
  const std::string kind = in.text("kind");
  StoreQuery q;
  q.order = StoreOrder::Name;
  q.types = typeFilter(in.optionalText("type").value_or(""));
  if (in.failed()) return refusal(in.failure());
  if (kind == "1") {
    // Unlike nearby(), an unknown county stays in the query as it was sent, so a misspelt name
    // does not widen the list to all counties.
    q.county = storedCounty(storage, name).value_or(name);
  } else if (kind == "2") {
    auto comma = name.find(',');
    // Both sides of the comma must have text: ",B" fails with the comma at 0 and "A," fails
    // because nothing follows it. Only the first comma splits, so "A,B,C" means county "A" and
    // town "B,C".
    if (comma == std::string::npos || comma == 0 || comma + 1 == name.size()) {
      return badRequest("field \"name\" must be county,town when \"kind\" is \"2\"");
    }
    const std::string county = name.substr(0, comma);
    q.county = storedCounty(storage, county).value_or(county);
    // The town is looked up under the county as resolved on the line before, so the two steps
    // cannot be swapped: q.county would still be unset when it is dereferenced.
    q.town = storedTown(storage, *q.county, name.substr(comma + 1));
  } else {
    return badRequest("field \"kind\" must be \"1\" (county) or \"2\" (town)");
  }
  const std::string filter = filterDigest(kind + '\x1e' + name + '\x1e' + joined(q.types));
  return storePage(req, in, storage, c, std::move(q), "area", filter);
}

Response search(const Request& req, AppStorage& storage, const ApiContext& c) {
  RequestFields in(req);
  in.device();
  in.readBody();
  const std::string folded = foldForSearch(in.text("name"));
  StoreQuery q;
  q.order = StoreOrder::Distance;
  q.originLat = in.degrees("lat2", 90);
  q.originLon = in.degrees("lon2", 180);
  if (in.failed()) return refusal(in.failure());
  // A name that folds to nothing sets no name filter, and the list is then ordered by distance
  // only. The digest is taken over the folded text, so spellings that fold alike can share a page
  // token.
  if (!folded.empty()) q.foldedNamePart = folded;
  return storePage(req, in, storage, c, std::move(q), "search", filterDigest(folded));
}

// Shared by the lists ordered by time. The caller supplies the query as `fetch`, which runs only
// once the device and token have been accepted, with an empty keyset for the first page. The key
// goes into the token beside the time to tell rows of the same second apart.
Response timePage(const Request& req, RequestFields& in, const ApiContext& c,
                  const std::string& list, const std::string& filter,
                  const std::function<Page<StoreRow>(const std::optional<TimeKeyset>&)>& fetch) {
  auto cursor = cursorOf(req, in, c, list, filter);
  if (in.failed()) return refusal(in.failure());
  std::optional<TimeKeyset> after;
  if (cursor) after = TimeKeyset{cursor->number, cursor->key};
  auto page = fetch(after);
  std::string next;
  if (page.more && !page.rows.empty()) {
    PageCursor pc;
    pc.list = list;
    pc.filter = filter;
    pc.number = page.rows.back().sortTime;
    pc.key = page.rows.back().store.key;
    next = c.tokens.encode(pc);
  }
  return jsonResponse({{"result", storeList(page)}, {"nextPageToken", next}, {"sum", page.total}});
}

Response favouriteList(const Request& req, AppStorage& storage, const ApiContext& c) {
  RequestFields in(req);
  const std::string device = in.device();
  // The device is part of the filter, so a token from one device's favourites is refused when
  // another device sends it. The proposals below use an empty filter, and their tokens work for
  // any device.
  return timePage(req, in, c, "favourites", filterDigest(device),
                  [&](const auto& after) { return storage.favourites(device, after, kPageSize); });
}

Response proposalList(const Request& req, AppStorage& storage, const ApiContext& c) {
  RequestFields in(req);
  in.device();
  return timePage(req, in, c, "proposals", "",
                  [&](const auto& after) { return storage.proposals(after, kPageSize); });
}

// Accepts 1 to 64 bytes. A bad key is still returned, with the refusal noted in `in`, so the
// caller must check failed() before it passes the key to storage.
std::string storeKeyOf(RequestFields& in) {
  std::string key = in.text("to");
  if (key.empty() || key.size() > 64) in.refuse("field \"to\" must be a store key");
  return key;
}

Response favouriteChange(const Request& req, AppStorage& storage, const ApiContext& c, bool add) {
  RequestFields in(req);
  const auto writing = writer(in, c);
  if (!writing) return refusal(writing.error());
  // A reference into `writing`, which therefore has to stay in scope for as long as the device is
  // used.
  const std::string& device = *writing;
  in.readBody();
  if (in.text("type") != "meal") in.refuse("field \"type\" must be \"meal\"");
  const std::string key = storeKeyOf(in);
  if (in.failed()) return refusal(in.failure());
  auto outcome =
      add ? storage.addFavourite(device, key, nowOf(c)) : storage.removeFavourite(device, key);
  if (!outcome) return errorResponse(404, kUnknownStore);
  return writeOk();
}

Response rate(const Request& req, AppStorage& storage, const ApiContext& c) {
  RequestFields in(req);
  const auto writing = writer(in, c);
  if (!writing) return refusal(writing.error());
  const std::string& device = *writing;
  in.readBody();
  const std::string key = storeKeyOf(in);
  const int stars = in.wholeNumber("star", 1, 5);
  if (in.failed()) return refusal(in.failure());
  if (!storage.rate(device, key, stars, nowOf(c))) return errorResponse(404, kUnknownStore);
  return writeOk();
}

Response report(const Request& req, AppStorage& storage, const ApiContext& c) {
  RequestFields in(req);
  const auto writing = writer(in, c);
  if (!writing) return refusal(writing.error());
  const std::string& device = *writing;
  in.readBody();
  const std::string key = storeKeyOf(in);
  const int kind =
      in.wholeNumber("types", 1, 3, "回報類型錯誤 (field \"types\" must be 1, 2 or 3)");
  const std::string remark = in.optionalText("remark").value_or("");
  if (auto fault = textFault(TextField::Remark, remark))
    in.refuse(faultMessage(TextField::Remark, *fault, "remark"));
  if (in.failed()) return refusal(in.failure());
  const auto reported = storage.report(device, key, kind, remark, nowOf(c), kReportRepeatWindow);
  if (!reported) {
    // A repeated report gets its own message in place of the one storage gave. Other failures are
    // answered as an unknown store, so a new kind of failure from storage.report() would need its
    // own branch here.
    if (reported.error().kind == Failure::Kind::Duplicate)
      return errorResponse(409, "已重覆回報唷");
    return errorResponse(404, kUnknownStore);
  }
  return writeOk("回報成功");
}

// The fields of a proposal's body; a field that is not a text is refused as it is read.
class ProposalFields : public StoreFieldSource {
 public:
  // Lets validateStore() read the request through the StoreFieldSource interface. It keeps only a
  // reference, so the RequestFields must outlive it, and refusals raised while reading end up in
  // that same object.
  explicit ProposalFields(RequestFields& in) : in_(in) {}
  std::optional<std::string> text(const std::string& name) override {
    return in_.optionalText(name.c_str());
  }
  std::vector<std::string> list(const std::string& name) override {
    return splitList(in_.optionalText(name.c_str()).value_or(""));
  }

 private:
  RequestFields& in_;
};

Response propose(const Request& req, AppStorage& storage, const ApiContext& c) {
  RequestFields in(req);
  const auto writing = writer(in, c);
  if (!writing) return refusal(writing.error());
  const std::string& device = *writing;
  in.readBody();
  if (in.failed()) return refusal(in.failure());
  auto field = [&](const char* name) { return in.optionalText(name).value_or(""); };
  // Kept in named variables because validateStore() is given their addresses; both must live until
  // it returns.
  const auto areas = storage.areas();
  const auto types = storage.restaurantTypes();
  ProposalFields fields(in);
  auto checked = validateStore(fields, appProposalPolicy(), {&areas, &types});
  // A field that is not a text was refused when it was read, before any later problem.
  if (in.failed()) return refusal(in.failure());
  // Only the first problem is reported, so a client with several faults learns of them one request
  // at a time. The store is moved out of the result only after this check.
  if (!checked.problems.empty()) return badRequest(checked.problems.front().message);
  Store s = std::move(checked.store);
  // Exact matches: owner must be "true" and iscard must be "是"; other text, or a missing field,
  // gives false. Reading these two can raise a new refusal when a value is not a text, hence the
  // further failed() check below.
  s.ownerProposed = field("owner") == "true";
  s.cardsAccepted = field("iscard") == "是";
  if (in.failed()) return refusal(in.failure());
  // Who proposed the store and when are set from the checked device and the server's clock, not
  // from fields of the body.
  s.createdBy = device;
  s.createdAt = nowOf(c);
  const std::string key = storage.propose(std::move(s));
  json answer = {{"error", false}, {"msg", "新增成功，審核中"}, {"_key", key}};
  return jsonResponse(answer);
}

Response detail(const Request& req, AppStorage& storage, const ApiContext& c,
                const std::string& key) {
  const auto device = deviceOf(req);
  if (!device) return refusal(device.error());
  auto d = storage.storeDetail(key, *device);
  if (!d) {
    Response r = errorResponse(404, kUnknownStore);
    return r;
  }
  json record = detailRecord(*d);
  addDetailHours(record, *d, nowOf(c));
  // The single record is wrapped in an array, so "result" has the same shape as in the list
  // answers.
  return jsonResponse({{"result", json::array({record})}});
}

Response login(const Request& req, AppStorage& storage, const ApiContext& c) {
  RequestFields in(req);
  in.readBody();
  const std::string device = in.text("device");
  // The id comes from the body here, not through in.device() as in the other handlers, so its form
  // has to be checked explicitly.
  if (!isValidDeviceId(device))
    in.refuse("field \"device\" must be printable ASCII of 1 to 128 bytes");
  if (in.failed()) return refusal(in.failure());
  // Not counted as a write: a refused login would leave the app on its splash.
  storage.touchDevice(device, nowOf(c));
  return writeOk();
}

Response counts(const Request& req, AppStorage& storage) {
  const auto device = deviceOf(req);
  if (!device) return refusal(device.error());
  auto n = storage.counts(*device);
  return jsonResponse({{"activitysum", n.activities},
                       {"mealsum", n.listedStores},
                       {"famealsum", n.favourites},
                       {"videosum", n.videos},
                       {"addmealsum", n.proposals}});
}

Response activities(const Request& req, AppStorage& storage, const ApiContext& c) {
  RequestFields in(req);
  in.device();
  auto cursor = cursorOf(req, in, c, "activities", "");
  if (in.failed()) return refusal(in.failure());
  std::optional<ActivityKeyset> after;
  // The general cursor fields are reused: name holds the start date and number the id. This must
  // mirror how the token is filled below, and the id separates activities that start on the same
  // day.
  if (cursor) after = ActivityKeyset{cursor->name, cursor->number};
  auto page = storage.activities(after, kPageSize);
  json result = json::array();
  for (const auto& a : page.rows)
    result.push_back(activityRecord(a));
  std::string next;
  if (page.more && !page.rows.empty()) {
    PageCursor pc;
    pc.list = "activities";
    pc.name = page.rows.back().startDate;
    pc.number = page.rows.back().id;
    next = c.tokens.encode(pc);
  }
  return jsonResponse({{"result", result}, {"nextPageToken", next}, {"sum", page.total}});
}

Response videos(const Request& req, AppStorage& storage, const ApiContext& c) {
  RequestFields in(req);
  in.device();
  in.readBody();
  const std::string name = in.text("name");
  if (in.failed()) return refusal(in.failure());
  VideoQuery q;
  std::string filter;
  // A name that is a category selects by category; other names become a text search. The "c" or
  // "t" in front keeps the two digests apart, so a token from a category list is not accepted for
  // a text search on the same word. The token can be checked only after this choice, because the
  // filter depends on it.
  if (storage.isCategory(name)) {
    q.category = name;
    filter = "c" + name;
  } else {
    std::string folded = foldForSearch(name);
    if (!folded.empty()) q.foldedText = folded;
    filter = "t" + folded;
  }
  filter = filterDigest(filter);
  auto cursor = cursorOf(req, in, c, "videos", filter);
  if (in.failed()) return refusal(in.failure());
  if (cursor) q.after = VideoKeyset{cursor->name, cursor->key};
  q.limit = kPageSize;
  auto page = storage.videos(q);
  json result = json::array();
  for (const auto& v : page.rows)
    result.push_back(videoRecord(v));
  std::string next;
  if (page.more && !page.rows.empty()) {
    PageCursor pc;
    pc.list = "videos";
    pc.filter = filter;
    pc.name = page.rows.back().publishedAt;
    pc.key = page.rows.back().id;
    next = c.tokens.encode(pc);
  }
  return jsonResponse({{"result", result}, {"nextPageToken", next}, {"sum", page.total}});
}

// Accepts 1 to 128 bytes of ASCII letters, digits, ".", "_" and "-". With no slash, backslash or
// percent sign allowed, the name stays a single path component under imagesDir. Two dots in a row
// are refused anywhere, so "a..b" fails as well.
bool isSafeImageName(const std::string& name) {
  if (name.empty() || name.size() > 128 || name == "." || name == "..") return false;
  if (name.find("..") != std::string::npos) return false;
  return std::all_of(name.begin(), name.end(), [](char ch) {
    return (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') ||
           ch == '.' || ch == '_' || ch == '-';
  });
}

// Looks at what follows the last dot, without regard to case: "a.b.JPG" gives "jpg" and so
// image/jpeg. The unsigned char parameter matters because std::tolower is undefined for negative
// values other than EOF.
std::string imageType(const std::string& name) {
  auto dot = name.rfind('.');
  std::string ext = dot == std::string::npos ? "" : name.substr(dot + 1);
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char ch) { return std::tolower(ch); });
  if (ext == "png") return "image/png";
  if (ext == "jpg" || ext == "jpeg") return "image/jpeg";
  if (ext == "gif") return "image/gif";
  if (ext == "webp") return "image/webp";
  return "application/octet-stream";
}

Response image(const Request& req, const ApiContext& c, const std::string& name) {
  if (auto device = deviceOf(req); !device) return refusal(device.error());
  // An empty imagesDir is refused here because joining it with the name would give a path relative
  // to the working directory.
  if (!isSafeImageName(name) || c.imagesDir.empty()) return errorResponse(404, "no such image");
  const auto path = c.imagesDir / name;
  std::error_code ec;
  // The error_code overload does not throw: a path that cannot be examined counts as not a regular
  // file and is answered with 404 instead of a 500.
  if (!std::filesystem::is_regular_file(path, ec)) return errorResponse(404, "no such image");
  std::ifstream in(path, std::ios::binary);
  if (!in) return errorResponse(404, "no such image");
  std::ostringstream data;
  // Reads the whole picture into memory. For an empty file this sets the fail bit on `data`, but
  // str() still returns an empty body.
  data << in.rdbuf();
  Response r;
  r.contentType = imageType(name);
  r.body = data.str();
  return r;
}

Response version(AppStorage& storage) {
  Response r;
  std::string v = storage.setting(kAndroidVersionSetting).value_or("1");
  // The body is the bare setting, not a JSON object like the other answers, and no device id is
  // asked for. "1" is sent when the setting is absent.
  r.body = v;
  return r;
}

struct Route {
  const char* method;
  std::string_view path;  // after /v1/; a trailing "*" takes the rest as the argument
  // Writes or may wait on the database (mayBlock); the lists answered from memory do not.
  bool mayBlock;
  // A plain function pointer, so the lambdas in the table must not capture anything. arg is empty
  // for a route without "*".
  Response (*handle)(const Request&, AppStorage&, const ApiContext&, const std::string& arg);
};

// Searched from the top, and the first entry that fits both path and method wins; an entry ending
// in "*" would hide a longer path placed after it with the same method.
const Route kRoutes[] = {
    {"GET", "version", false,
     [](const Request&, AppStorage& s, const ApiContext&, const std::string&) {
       return version(s);
     }},
    {"POST", "user/loginuser", true,
     [](const Request& r, AppStorage& s, const ApiContext& c, const std::string&) {
       return login(r, s, c);
     }},
    {"POST", "user/transfer/new", true,
     [](const Request& r, AppStorage& s, const ApiContext& c, const std::string&) {
       return newTransferCode(r, s, c);
     }},
    {"POST", "user/transfer/use", true,
     [](const Request& r, AppStorage& s, const ApiContext& c, const std::string&) {
       return useTransferCode(r, s, c);
     }},
    {"GET", "meal/test/typename", false,
     [](const Request& r, AppStorage& s, const ApiContext&, const std::string&) {
       if (auto device = deviceOf(r); !device) return refusal(device.error());
       return jsonResponse({{"result", json::array({{{"typename", s.restaurantTypes()}}})}});
     }},
    {"GET", "meal/test/city", false,
     [](const Request& r, AppStorage& s, const ApiContext&, const std::string&) {
       if (auto device = deviceOf(r); !device) return refusal(device.error());
       json result = json::array();
       for (const auto& a : s.areas())
         result.push_back({{"county", a.county}, {"area", a.towns}});
       return jsonResponse({{"result", result}});
     }},
    {"POST", "meal/test/countyallDistance", false,
     [](const Request& r, AppStorage& s, const ApiContext& c, const std::string&) {
       return nearby(r, s, c);
     }},
    {"POST", "meal/test/countyall", false,
     [](const Request& r, AppStorage& s, const ApiContext& c, const std::string&) {
       return area(r, s, c);
     }},
    {"POST", "meal/test/storesall", false,
     [](const Request& r, AppStorage& s, const ApiContext& c, const std::string&) {
       return search(r, s, c);
     }},
    {"GET", "meal/test/InsidePages/*", false,
     [](const Request& r, AppStorage& s, const ApiContext& c, const std::string& key) {
       return detail(r, s, c, key);
     }},
    {"GET", "favorites/test/favorites/meal", false,
     [](const Request& r, AppStorage& s, const ApiContext& c, const std::string&) {
       return favouriteList(r, s, c);
     }},
    {"POST", "favorites/test/favorites", true,
     [](const Request& r, AppStorage& s, const ApiContext& c, const std::string&) {
       return favouriteChange(r, s, c, true);
     }},
    {"POST", "favorites/test/favoritesdelete", true,
     [](const Request& r, AppStorage& s, const ApiContext& c, const std::string&) {
       return favouriteChange(r, s, c, false);
     }},
    {"POST", "score/test/score", true,
     [](const Request& r, AppStorage& s, const ApiContext& c, const std::string&) {
       return rate(r, s, c);
     }},
    {"POST", "closed/test/closed", true,
     [](const Request& r, AppStorage& s, const ApiContext& c, const std::string&) {
       return report(r, s, c);
     }},
    {"POST", "meal/test/addmeal", true,
     [](const Request& r, AppStorage& s, const ApiContext& c, const std::string&) {
       return propose(r, s, c);
     }},
    {"GET", "meal/test/addmealdata", false,
     [](const Request& r, AppStorage& s, const ApiContext& c, const std::string&) {
       return proposalList(r, s, c);
     }},
    {"GET", "meal/test/syssum", false,
     [](const Request& r, AppStorage& s, const ApiContext&, const std::string&) {
       return counts(r, s);
     }},
    {"GET", "activity/test", false,
     [](const Request& r, AppStorage& s, const ApiContext& c, const std::string&) {
       return activities(r, s, c);
     }},
    {"GET", "image/test/*", false,
     [](const Request& r, AppStorage&, const ApiContext& c, const std::string& name) {
       return image(r, c, name);
     }},
    {"POST", "video/test/SearchVideo", true,
     [](const Request& r, AppStorage& s, const ApiContext& c, const std::string&) {
       return videos(r, s, c);
     }},
};

// Matches `path` (after /v1/) against a route path; fills `arg` for a "*" route.
bool matches(std::string_view route, std::string_view path, std::string& arg) {
  if (!route.empty() && route.back() == '*') {
    route.remove_suffix(1);
    if (path.substr(0, route.size()) != route) return false;
    std::string_view rest = path.substr(route.size());
    if (rest.empty()) return false;
    arg = std::string(rest);
    return true;
  }
  // Exactly one slash at the end is forgiven: "version/" matches "version" but "version//" does
  // not. This applies to routes without "*"; in the others the slash stays in arg.
  if (path.size() == route.size() + 1 && path.back() == '/') path.remove_suffix(1);
  return path == route;
}

Response dispatch(const Request& req, Storage& storage, const ApiContext& context) {
  if (context.devServices) {
    if (auto dev = devservices::handleDevService(req.method, req.target)) {
      Response r;
      r.status = dev->status;
      r.contentType = dev->contentType;
      r.body = std::move(dev->body);
      return r;
    }
  }
  if (isHealthPath(req.path)) return answerHealth(req, storage);
  if (req.path == kMetricsPath) return answerMetrics(req, storage, context.watching.get());
  // Without a console, an admin path is not caught here and goes on to the checks below.
  if (context.console && isConsolePath(req.path))
    return handleConsole(req, storage, *context.console, nowOf(context));
  if (isWebAppPath(req.path)) return handleWebApp(req, context.webApp.get());
  std::string_view path = req.path;
  if (path.substr(0, kPrefix.size()) != kPrefix) return errorResponse(404, "no such endpoint");
  path.remove_prefix(kPrefix.size());
  // Tells a wrong method (405) from an unknown path (404). The loop goes on after a wrong method,
  // so one path can have several entries with different methods.
  bool pathKnown = false;
  for (const auto& route : kRoutes) {
    std::string arg;
    if (!matches(route.path, path, arg)) continue;
    pathKnown = true;
    if (req.method != route.method) continue;
    return route.handle(req, storage.app(), context, arg);
  }
  if (pathKnown) return errorResponse(405, "method not allowed on this endpoint");
  return errorResponse(404, "no such endpoint");
}

}  // namespace

std::int64_t nowOf(const ApiContext& c) {
  if (c.now) return c.now();
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

bool mayBlock(const Request& request) {
  // Must agree with dispatch() about who answers. Console paths block whatever the method, while
  // other paths outside /v1/ do not. A listed route uses its own flag, so a POST that only lists
  // stores stays off the blocking threads. A /v1/ request that fits no entry blocks unless it is a
  // GET: DELETE on "version" gives true, although dispatch() only answers it with 405.
  if (isConsolePath(request.path)) return true;
  std::string_view path = request.path;
  if (path.substr(0, kPrefix.size()) != kPrefix) return false;
  path.remove_prefix(kPrefix.size());
  for (const auto& route : kRoutes) {
    std::string arg;
    if (request.method == route.method && matches(route.path, path, arg)) return route.mayBlock;
  }
  return request.method != "GET";
}

std::string_view routeOf(const Request* request) {
  if (!request) return "unread";
  const std::string& p = request->path;
  // This view points into the request's own path and is valid only while the request lives; the
  // other results are literals or the static labels.
  if (isHealthPath(p) || p == kMetricsPath) return p;
  if (isConsolePath(p)) return "/admin/*";
  if (isWebAppPath(p)) return "/app/*";
  std::string_view path = p;
  if (path.substr(0, kPrefix.size()) != kPrefix) return "other";
  path.remove_prefix(kPrefix.size());
  // Built once, on first use, and kept, so the returned views stay valid after the call. Entry i
  // belongs to kRoutes[i], which the loop below relies on.
  static const auto labels = [] {
    std::vector<std::string> out;
    for (const auto& route : kRoutes)
      out.push_back(std::string(kPrefix) + std::string(route.path));
    return out;
  }();
  for (std::size_t i = 0; i < std::size(kRoutes); ++i) {
    std::string arg;
    if (matches(kRoutes[i].path, path, arg)) return labels[i];
  }
  return "other";
}

Response handleRequest(const Request& request, Storage& storage, const ApiContext& context) {
  try {
    return dispatch(request, storage, context);
  } catch (const StorageError& e) {
    // Storage failures have their own handler ahead of the general one, so they are counted in the
    // metrics and answered with 503, which tells the client that a retry may work. The text of the
    // exception goes to the log only; the client gets a fixed message.
    if (context.watching) context.watching->metrics().databaseError();
    logProblem(Severity::Error, std::string("the database failed a request: ") + e.what());
    return errorResponse(503, "the database is busy or unavailable; try again");
  } catch (const std::exception& e) {
    logProblem(Severity::Error, std::string("a request failed: ") + e.what());
    return errorResponse(500, "internal error");
  }
}

}  // namespace qinghe::server
