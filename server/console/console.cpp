/*
 * Answers the operators' console under /admin/: sign-in, pages, and a JSON API for the queues, the
 * audit log, store actions and CSV. screenConsoleHeader can refuse a request from its header
 * alone; handleConsole then finds the live session, checks origin and CSRF token for all but GET,
 * and hands API paths to api, which picks a handler. Handlers take a Call with the request,
 * storage, console and time. Bad input travels as a Failure inside a Result until a handler turns
 * it into a 400. Sessions and sign-in throttling belong to the Console, accounts and stores to the
 * storage.
 */
#include "server/console/console.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>
#include <thread>

#include "server/console/console_password.h"
#include "server/console/hours_queue.h"
#include "server/crypto/crypto.h"
#include "server/csv/csv_import.h"
#include "server/csv/store_csv.h"
#include "server/geo/geo.h"
#include "server/http/problem_log.h"
#include "server/http/request_fields.h"
#include "server/storage/console_records.h"
#include "server/stores/areas.h"
#include "server/stores/duplicates.h"
#include "server/stores/store_validation.h"
#include "server/stores/taiwan_time.h"
#include "server/stores/text_rules.h"
#include "server/text/text_fold.h"
#include "server/text/text_trim.h"

namespace qinghe::server {
namespace {

using nlohmann::json;

// Seven characters with the closing slash; handlers compare what follows it.
constexpr std::string_view kPrefix = "/admin/";
constexpr int kQueuePage = 20;
constexpr int kAuditPage = 50;
constexpr std::size_t kFieldLimit = 8192;  // bytes of one form field, before its own rule

// One request as the console handles it.
struct Call {
  // References, so a Call must not outlive its request. `now` is taken once, so that the steps of
  // one request agree on the time.
  const Request& req;
  Storage& storage;
  Console& console;
  std::int64_t now;
};

// Bytes that are not valid UTF-8 become U+FFFD. With the default handler nlohmann throws, and one
// bad stored text would cost the whole answer.
std::string dump(const json& j) {
  return j.dump(-1, ' ', false, json::error_handler_t::replace);
}

// The header fields of every console answer: not cached, not framed, not sniffed.
void guard(Response& r, const char* cache = "no-store") {
  r.headers.emplace_back("Cache-Control", cache);
  r.headers.emplace_back("X-Content-Type-Options", "nosniff");
  r.headers.emplace_back("X-Frame-Options", "DENY");
  r.headers.emplace_back("Referrer-Policy", "same-origin");
}

Response answer(const json& j, int status = 200) {
  Response r;
  r.status = status;
  r.body = dump(j);
  guard(r);
  return r;
}

Response done(const std::string& msg) {
  return answer({{"error", false}, {"msg", msg}});
}

Response refusal(int status, const std::string& msg) {
  Response r = errorResponse(status, msg);
  guard(r);
  return r;
}

// 303 makes the browser follow with a GET; the 308 that handleConsole passes for "/admin" keeps
// the method.
Response redirect(const std::string& location, int status = 303) {
  Response r = errorResponse(status, "see " + location);
  r.headers.emplace_back("Location", location);
  guard(r);
  return r;
}

// Looks a console file up by its bare name. When no files were loaded at all the answer is 503, a
// fault of the installation; a single unknown name is 404.
Response file(const Call& call, std::string_view name) {
  const ConsoleFiles::File* f = call.console.files().find(name);
  if (!f) {
    if (call.console.files().empty())
      return refusal(503, "the console's files were not found on the server");
    return refusal(404, "no such page");
  }
  Response r;
  const bool page = name.size() > 5 && name.substr(name.size() - 5) == ".html";
  // Pages are sent whole each time and not stored. Scripts and styles may be kept by the browser
  // but must be asked about again, and an equal ETag gets 304 without a body. A request without
  // If-None-Match compares unequal and gets the file.
  if (!page && call.req.header("if-none-match") == f->etag) {
    r.status = 304;
  } else {
    r.body = f->body;
  }
  r.contentType = f->contentType;
  guard(r, page ? "no-store" : "no-cache");
  r.headers.emplace_back("ETag", f->etag);
  if (page) {
    // Limits scripts, styles and requests to the server's own origin, with data: added for images
    // alone, so inline scripts and style blocks in a page do not take effect.
    r.headers.emplace_back("Content-Security-Policy",
                           "default-src 'self'; script-src 'self'; style-src 'self'; img-src "
                           "'self' data:; connect-src 'self'; form-action 'self'; "
                           "frame-ancestors 'none'; base-uri 'none'; object-src 'none'");
  }
  return r;
}

// Strips spaces and tabs only, which is enough for header values; form text goes through
// trimUnicodeSpace instead.
std::string trimmedAscii(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
    text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
    text.remove_suffix(1);
  return std::string(text);
}

// The value of the cookie `name` in the request's Cookie header; "" when absent.
std::string cookie(const Request& req, std::string_view name) {
  const auto header = req.header("cookie");
  if (!header) return "";
  // Walks the header part by part. In "a=1; s=x=y" the name s gives "x=y", since the split is at
  // the first equals sign. A part without one is skipped, and of two cookies with the same name
  // the first wins.
  std::string_view rest = *header;
  while (!rest.empty()) {
    const auto semicolon = rest.find(';');
    const std::string_view part = rest.substr(0, semicolon);
    rest = semicolon == std::string_view::npos ? std::string_view{} : rest.substr(semicolon + 1);
    const auto eq = part.find('=');
    if (eq == std::string_view::npos) continue;
    if (trimmedAscii(part.substr(0, eq)) == name) return trimmedAscii(part.substr(eq + 1));
  }
  return "";
}

std::string clientAddress(const Call& call) {
  // The qualification is needed: this function hides the one of the same name in the enclosing
  // namespace.
  return server::clientAddress(call.req, call.console.options().behindProxy);
}

bool overTls(const Call& call) {
  // X-Forwarded-Proto counts only behind a proxy, since a client that connects directly can send
  // it too.
  if (!call.console.options().behindProxy) return false;
  auto proto = call.req.header("x-forwarded-proto");
  return proto && trimmedAscii(*proto) == "https";
}

std::string sessionCookie(const Call& call, const std::string& value, bool expire) {
  // Scripts cannot read the cookie, and browsers send it to /admin/ paths only. To expire it, the
  // name and Path must be the same as at sign-in, or the browser keeps the old one; so both cases
  // are built here.
  std::string c =
      std::string(kConsoleCookie) + "=" + value + "; Path=/admin/; HttpOnly; SameSite=Strict";
  if (expire) c += "; Max-Age=0";
  if (overTls(call)) c += "; Secure";
  return c;
}

// False for a request a browser says comes from another site: Sec-Fetch-Site other than
// same-origin or none, or else an Origin whose host is not the request's Host.
bool sameOrigin(const Request& req, const Console& console) {
  // When present, Sec-Fetch-Site decides alone. A request with neither it nor an Origin, as
  // command-line clients send, passes.
  if (auto site = req.header("sec-fetch-site")) return *site == "same-origin" || *site == "none";
  const auto origin = req.header("origin");
  if (!origin) return true;
  const auto scheme = origin->find("://");
  // An Origin of "null" has no scheme and is refused.
  if (scheme == std::string::npos) return false;
  // Behind a proxy X-Forwarded-Host is preferred, with Host as the fallback. The text after the
  // scheme is compared whole, so a port must be the same in both.
  const std::string host =
      (console.options().behindProxy ? req.header("x-forwarded-host") : std::nullopt)
          .value_or(req.header("host").value_or(""));
  return origin->substr(scheme + 3) == host;
}

// A refused request: 400 with the failure's message, without the console's header fields.
Response badRequest(const Failure& f) {
  return errorResponse(400, f.msg);
}

Failure badField(std::string msg) {
  return failure(Failure::Kind::BadRequest, std::move(msg));
}

// A form-encoded body; a malformed one holds no field and its failure.
class Form {
 public:
  // Stops at the first bad field. The pairs are kept only after all of them pass, so a failed form
  // looks empty to every lookup. Failures are made with badField because inside this class the
  // name `failure` means the member.
  explicit Form(const Request& req) {
    auto pairs = parseFormQuery(req.body);
    if (!pairs) {
      failure_ = badField("表單格式錯誤 (a per-cent escape is malformed)");
      return;
    }
    for (const auto& [k, v] : *pairs) {
      // A first bound on size for all fields but "csv"; the rule of each text is applied later by
      // its handler.
      if (v.size() > kFieldLimit && k != "csv") {
        failure_ = badField("欄位太長 (field \"" + k + "\")");
        return;
      }
      if (!isValidUtf8(v)) {
        failure_ = badField("欄位不是有效的文字 (field \"" + k + "\")");
        return;
      }
    }
    pairs_ = std::move(*pairs);
  }
  // Why the body is no form; only when failed().
  bool failed() const { return failure_.has_value(); }
  const Failure& failure() const { return *failure_; }
  // nullopt means the field was not sent, "" that it was sent empty. Of repeated fields the first
  // counts.
  std::optional<std::string> first(std::string_view key) const {
    for (const auto& [k, v] : pairs_) {
      if (k == key) return v;
    }
    return std::nullopt;
  }
  // Trims, and treats a missing field as a blank one. Passwords are read with first() instead, so
  // that their spaces count.
  std::string text(std::string_view key) const { return trimUnicodeSpace(first(key).value_or("")); }
  // Keeps the order in which the values were sent, blank ones included.
  std::vector<std::string> all(std::string_view key) const {
    std::vector<std::string> out;
    for (const auto& [k, v] : pairs_) {
      if (k == key) out.push_back(v);
    }
    return out;
  }

 private:
  std::vector<std::pair<std::string, std::string>> pairs_;
  std::optional<Failure> failure_;
};

// An operator's reason from `where` ("field" or "query") "reason"; a failure when it has
// nothing visible or breaks the rule of reasons.
Result<std::string> checkedReason(std::string reason, const char* where) {
  const std::string named = std::string(where) + " \"reason\"";
  // Tested first, so that an empty reason gets the message asking for one and not a complaint
  // about a rule.
  if (isBlank(reason)) return badField("請填寫理由 (" + named + ")");
  if (auto fault = textFault(TextField::Reason, reason))
    return badField(faultMessage(TextField::Reason, *fault, "reason"));
  return reason;
}

// The form's failure, else the reason in it.
Result<std::string> requiredReason(const Form& form) {
  if (form.failed()) return form.failure();
  return checkedReason(form.text("reason"), "field");
}

// The stored identity of the proposer is taken out, and only its device tag goes to the browser;
// "" when the store has none.
json storeJson(const Store& s) {
  json j = storeFields(s);
  j.erase("created_by");
  j["proposer"] = s.createdBy.empty() ? "" : deviceTag(s.createdBy);
  return j;
}

// Zero or less means there is no such time, and gives "" where a formatted time would mislead.
std::string timeText(std::int64_t t) {
  return t > 0 ? taiwanTime(t) : "";
}

json auditJson(const AuditEntry& e) {
  // The stored texts are JSON. They are parsed so that they nest in the answer as values, not as
  // quoted strings; an empty one becomes null.
  auto fields = [](const std::string& text) {
    return text.empty() ? json(nullptr) : json::parse(text, nullptr, false);
  };
  return {{"id", e.id},         {"time", taiwanTime(e.time)}, {"operator", e.operatorName},
          {"action", e.action}, {"store", e.storeKey},        {"reason", e.reason},
          {"detail", e.detail}, {"before", fields(e.before)}, {"after", fields(e.after)}};
}

json remarkJson(const ReportRemark& r) {
  return {{"kind", r.kind},
          {"remark", r.remark},
          {"device", deviceTag(r.device)},
          {"time", taiwanTime(r.time)}};
}

// The whole text must be one number: "12" gives 12, while "", "12x", "+12" and " 12" fail, as does
// a number too large for 64 bits. A leading minus is read, so callers check the range where it
// matters.
Result<std::int64_t> wholeNumber(std::string_view text, const char* what) {
  std::int64_t v = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (text.empty() || error != std::errc() || end != text.data() + text.size())
    return badField(std::string("invalid ") + what);
  return v;
}

// "a:b:rest" split in `count` parts at the first count - 1 colons.
Result<std::vector<std::string>> cursorParts(const std::string& text, std::size_t count) {
  // The last part takes all that is left, so a store key may hold colons: "1:1700000000:a:b" with
  // a count of 3 gives "1", "1700000000" and "a:b". Too few colons are a failure.
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (parts.size() + 1 < count) {
    const auto colon = text.find(':', start);
    if (colon == std::string::npos) return badField("invalid cursor \"after\"");
    parts.push_back(text.substr(start, colon - start));
    start = colon + 1;
  }
  parts.push_back(text.substr(start));
  return parts;
}

// Turns the storage's verdict on an action into an answer. An unknown store or merge target is
// 404; any other failure is reported as 409, a conflict with the store's present state, and asks
// the operator to reload.
Response outcome(const Result<Done>& o, const std::string& msg) {
  if (o) return done(msg);
  switch (o.error().kind) {
    case Failure::Kind::UnknownStore:
      return refusal(404, "查無此店家");
    case Failure::Kind::UnknownTarget:
      return refusal(404, "查無要併入的上架店家");
    default:
      break;
  }
  return refusal(409, "店家目前的狀態不能這樣處理，請重新整理");
}

ActionBy by(const Call& call, const ConsoleSession& s, std::string reason) {
  return {s.operatorName, std::move(reason), call.now};
}

// A hash to check a password against when the account is unknown, so that both take as long.
const std::string& dummyHash() {
  // Hashed once on first use and kept, so that later unknown names cost a single check, as known
  // ones do.
  static const std::string hash = hashPassword("no such operator");
  return hash;
}

// --- Sign-in --------------------------------------------------------------------------------

Response login(const Call& call) {
  // There is no session yet and so no CSRF token to compare; the origin check stands in for it.
  if (!sameOrigin(call.req, call.console)) return refusal(403, "拒絕來自其他網站的登入");
  const Form form(call.req);
  if (form.failed()) return badRequest(form.failure());
  // Read untrimmed: a space is part of the password, and in the name it fails isValidOperatorName.
  const std::string name = form.first("name").value_or("");
  const std::string password = form.first("password").value_or("");
  const std::string address = clientAddress(call);
  // Asked before the password is looked at. No delay back means too many failures, answered with
  // 429. Otherwise the thread sleeps that long, so these requests belong on the side pool that
  // checksPassword selects.
  const auto delay = call.console.logins().admit(address, name, call.now);
  if (!delay) return refusal(429, "登入失敗太多次，請一分鐘後再試");
  std::this_thread::sleep_for(*delay);
  auto& console = call.storage.console();
  // A name that breaks the rule is not looked up but still goes through a password check, and it
  // gets the same 401 as a wrong password, so the answer does not tell which names exist.
  const auto op = isValidOperatorName(name) ? console.findOperator(name) : std::nullopt;
  const bool ok = verifyPassword(password, op ? op->passwordHash : dummyHash());
  if (!op || !ok) return refusal(401, "帳號或密碼錯誤");
  // A one-time password signs in once; of two sign-ins at once, one is refused here.
  if (op->mustChangePassword && !console.consumeOneTimePassword(op->name, op->passwordHash))
    return refusal(401, "帳號或密碼錯誤");
  // Reported only after a one-time password has been consumed, so the loser of two sign-ins does
  // not count as a success.
  call.console.logins().succeeded(address, name, call.now);
  ConsoleSession session;
  session.operatorName = op->name;
  // Ties the session to this password: sessionOf ends it once the account's version differs. A
  // one-time password is consumed by now, so its hash goes along in the session for changePassword
  // to check against.
  session.passwordVersion = op->passwordVersion;
  session.mustChangePassword = op->mustChangePassword;
  if (op->mustChangePassword) session.oneTimeHash = op->passwordHash;
  const std::string token = call.console.sessions().start(session, call.now);
  console.record({0, call.now, op->name, "login", "", "", "", "", "來自 " + address});
  Response r = answer(
      {{"error", false}, {"msg", "登入成功"}, {"mustChangePassword", op->mustChangePassword}});
  r.headers.emplace_back("Set-Cookie", sessionCookie(call, token, false));
  return r;
}

// The live session of the request: its token's, while the operator keeps the password it signed
// in with.
std::optional<ConsoleSession> sessionOf(const Call& call, const std::string& token) {
  auto session = call.console.sessions().find(token, call.now);
  if (!session) return std::nullopt;
  // The account is read again for each request, so a changed password or a missing operator ends
  // the session at its next use, without a search through the open sessions.
  const auto op = call.storage.console().findOperator(session->operatorName);
  if (!op || op->passwordVersion != session->passwordVersion) {
    call.console.sessions().end(token);
    return std::nullopt;
  }
  return session;
}

// --- Queues ---------------------------------------------------------------------------------

json counts(const Call& call) {
  auto& console = call.storage.console();
  // With staleAfterDays at 180, for example, the cutoff lies 180 * 86400 = 15,552,000 seconds
  // before now. The three queues are asked for one row each, since only their totals are used.
  const std::int64_t cutoff = call.now - call.console.options().staleAfterDays * 86400;
  return {{"proposals", call.storage.app().proposals(std::nullopt, 1).total},
          {"reports", console.reportedStores(std::nullopt, 1).total},
          {"stale", console.staleStores(cutoff, std::nullopt, 1).total}};
}

// The "after" cursor of a queue ordered by time ("TIME:KEY"); none when not given.
Result<std::optional<TimeKeyset>> timeCursor(const Call& call) {
  // Reads back what the queues send as `next`: the sort time and key of the last row shown. An
  // empty value counts as none and gives the first page.
  const auto a = call.req.queryValue("after");
  if (!a || a->empty()) return std::optional<TimeKeyset>();
  const auto parts = cursorParts(*a, 2);
  if (!parts) return parts.error();
  const auto time = wholeNumber((*parts)[0], "cursor \"after\"");
  if (!time) return time.error();
  return std::optional<TimeKeyset>(TimeKeyset{*time, (*parts)[1]});
}

// Each proposal is sent with the stores it may duplicate: the storage offers candidates, and
// likelyDuplicates narrows them and tells the distance and what matched, so the operator can
// choose between approving and merging.
Response proposals(const Call& call) {
  const auto cursor = timeCursor(call);
  if (!cursor) return badRequest(cursor.error());
  const std::optional<TimeKeyset>& after = *cursor;
  auto page = call.storage.app().proposals(after, kQueuePage);
  json items = json::array();
  for (const auto& row : page.rows) {
    json j = storeJson(row.store);
    j["duplicates"] = json::array();
    const auto candidates = call.storage.console().duplicateCandidates(row.store);
    for (const auto& d : likelyDuplicates(row.store, candidates)) {
      j["duplicates"].push_back({{"key", d.store.store.key},
                                 {"name", d.store.store.name},
                                 {"address", d.store.store.address},
                                 {"phone", d.store.store.phone},
                                 {"metres", d.metres},
                                 {"sameName", d.sameName},
                                 {"samePhone", d.samePhone}});
    }
    items.push_back(std::move(j));
  }
  std::string next;
  // Made from the last row in the form timeCursor reads. "" means that no page follows.
  if (page.more && !page.rows.empty())
    next = std::to_string(page.rows.back().sortTime) + ":" + page.rows.back().store.key;
  return answer({{"items", items}, {"next", next}, {"total", page.total}});
}

Response reports(const Call& call) {
  std::optional<ReportKeyset> after;
  // This cursor has three parts: urgency, time of the latest report, and key. "1:1700000000:k"
  // reads as urgent; anything but "1" in front reads as not urgent.
  if (auto a = call.req.queryValue("after"); a && !a->empty()) {
    const auto parts = cursorParts(*a, 3);
    if (!parts) return badRequest(parts.error());
    const auto latest = wholeNumber((*parts)[1], "cursor \"after\"");
    if (!latest) return badRequest(latest.error());
    after = ReportKeyset{(*parts)[0] == "1", *latest, (*parts)[2]};
  }
  auto page = call.storage.console().reportedStores(after, kQueuePage);
  json items = json::array();
  for (const auto& r : page.rows) {
    json j = storeJson(r.store);
    j["kinds"] = json::array();
    for (const auto& k : r.kinds)
      j["kinds"].push_back({{"kind", k.kind}, {"reports", k.reports}, {"devices", k.devices}});
    j["remarks"] = json::array();
    for (const auto& m : r.remarks)
      j["remarks"].push_back(remarkJson(m));
    j["closedDevices"] = r.closedDevices;
    j["urgent"] = r.closedDevices >= kUrgentClosedDevices;
    j["latest"] = taiwanTime(r.latest);
    items.push_back(std::move(j));
  }
  std::string next;
  if (page.more && !page.rows.empty()) {
    const auto& last = page.rows.back();
    // The urgency must come from the same threshold as the "urgent" mark above, or the next page
    // would start at the wrong place.
    next = std::string(last.closedDevices >= kUrgentClosedDevices ? "1" : "0") + ":" +
           std::to_string(last.latest) + ":" + last.store.key;
  }
  return answer({{"items", items}, {"next", next}, {"total", page.total}});
}

Response stale(const Call& call) {
  // A `days` in the query replaces the configured number for this answer only, and the number used
  // is sent back.
  std::int64_t days = call.console.options().staleAfterDays;
  if (auto d = call.req.queryValue("days"); d && !d->empty()) {
    const auto given = wholeNumber(*d, "days");
    if (!given) return badRequest(given.error());
    days = *given;
  }
  // Tests the configured number as well as a given one, and keeps days * 86400 within 315,360,000
  // seconds.
  if (days < 1 || days > 3650) return badRequest(badField("days must be from 1 to 3650"));
  const auto cursor = timeCursor(call);
  if (!cursor) return badRequest(cursor.error());
  const std::optional<TimeKeyset>& after = *cursor;
  auto page = call.storage.console().staleStores(call.now - days * 86400, after, kQueuePage);
  json items = json::array();
  for (const auto& s : page.rows) {
    json j = storeJson(s.store);
    j["confirmedAt"] = timeText(s.confirmedAt);
    j["lastRating"] = timeText(s.lastRating);
    j["lastFavourite"] = timeText(s.lastFavourite);
    j["lastSign"] = timeText(s.lastSign);
    // Whole days, rounded down: 200,000 seconds without a sign give 2.
    j["idleDays"] = (call.now - s.lastSign) / 86400;
    items.push_back(std::move(j));
  }
  std::string next;
  if (page.more && !page.rows.empty())
    next = std::to_string(page.rows.back().lastSign) + ":" + page.rows.back().store.key;
  return answer({{"items", items}, {"next", next}, {"total", page.total}, {"days", days}});
}

// Listed stores whose hours do not read, for an operator to correct.
Response unreadableHoursQueue(const Call& call) {
  // Pages by time and key as the proposals do, so both share timeCursor.
  const auto cursor = timeCursor(call);
  if (!cursor) return badRequest(cursor.error());
  const std::optional<TimeKeyset>& after = *cursor;
  auto page = unreadableHours(call.storage, after, kQueuePage);
  json items = json::array();
  for (const auto& row : page.rows)
    items.push_back(storeJson(row.store));
  std::string next;
  if (page.more && !page.rows.empty())
    next = std::to_string(page.rows.back().sortTime) + ":" + page.rows.back().store.key;
  return answer({{"items", items}, {"next", next}, {"total", page.total}});
}

Response auditLog(const Call& call) {
  // Paged by entry id and not by time: the last row's id is sent as `next` and comes back as
  // `before`.
  AuditQuery q;
  q.text = trimUnicodeSpace(call.req.queryValue("q").value_or(""));
  if (auto store = call.req.queryValue("store"); store && !store->empty()) q.storeKey = *store;
  if (auto before = call.req.queryValue("before"); before && !before->empty()) {
    const auto id = wholeNumber(*before, "before");
    if (!id) return badRequest(id.error());
    q.beforeId = *id;
  }
  q.limit = kAuditPage;
  auto page = call.storage.console().audit(q);
  json items = json::array();
  for (const auto& e : page.rows)
    items.push_back(auditJson(e));
  const std::string next =
      page.more && !page.rows.empty() ? std::to_string(page.rows.back().id) : "";
  return answer({{"items", items}, {"next", next}, {"total", page.total}});
}

Response storePage(const Call& call, const std::string& key) {
  // Looked up first, so that an unknown key gives 404 and not a page with empty lists.
  const auto store = call.storage.console().store(key);
  if (!store) return refusal(404, "查無此店家");
  auto& console = call.storage.console();
  json reports = json::array();
  for (const auto& r : console.storeReports(key))
    reports.push_back(remarkJson(r));
  AuditQuery q;
  q.storeKey = key;
  // At most 100 entries and no cursor here; auditLog pages through a longer history when given
  // `store`.
  q.limit = 100;
  json audit = json::array();
  for (const auto& e : console.audit(q).rows)
    audit.push_back(auditJson(e));
  return answer({{"store", storeJson(*store)}, {"reports", reports}, {"audit", audit}});
}

// Listed stores by name, nearest to `lat`/`lon` first: the targets a proposal may merge into.
Response findStores(const Call& call) {
  StoreQuery q;
  const std::string folded = foldForSearch(call.req.queryValue("q").value_or(""));
  // A text that folds to nothing sets no name filter, so the answer is the nearest stores of
  // whatever name.
  if (!folded.empty()) q.foldedNamePart = folded;
  // A missing or unreadable coordinate counts as 0 and is not an error; the distances are then
  // measured from there.
  q.originLat = parseDegrees(call.req.queryValue("lat").value_or("0"), 90).value_or(0);
  q.originLon = parseDegrees(call.req.queryValue("lon").value_or("0"), 180).value_or(0);
  q.order = StoreOrder::Distance;
  q.limit = 10;
  json items = json::array();
  for (const auto& row : call.storage.app().findStores(q).rows) {
    items.push_back({{"key", row.store.key},
                     {"name", row.store.name},
                     {"address", row.store.address},
                     {"metres", row.distance}});
  }
  return answer({{"items", items}});
}

// The counties with their towns and the restaurant types, for the correction form.
Response areas(const Call& call) {
  json list = json::array();
  for (const auto& a : call.storage.app().areas())
    list.push_back({{"county", a.county}, {"towns", a.towns}});
  // The most characters of each text of the correction form, as the server checks them.
  json limits = json::object();
  for (const auto field :
       {TextField::Name, TextField::Phone, TextField::Address, TextField::OpeningHours,
        TextField::RestDays, TextField::Url, TextField::Directions})
    limits[columnOf(field)] = ruleOf(field).maxCharacters;
  return answer(
      {{"areas", list}, {"types", call.storage.app().restaurantTypes()}, {"limits", limits}});
}

// --- Actions --------------------------------------------------------------------------------

// The fields of the correction form; the types come one a field.
class CorrectionFields : public StoreFieldSource {
 public:
  // Keeps a reference, so the form must outlive this object, as it does in correctedFields.
  explicit CorrectionFields(const Form& form) : form_(form) {}
  std::optional<std::string> text(const std::string& name) override { return form_.first(name); }
  std::vector<std::string> list(const std::string& name) override {
    std::vector<std::string> items;
    // Blank values are dropped, so a form without a chosen type gives an empty list and the
    // validation decides what that means.
    for (const auto& value : form_.all(name)) {
      std::string item = trimUnicodeSpace(value);
      if (!item.empty()) items.push_back(std::move(item));
    }
    return items;
  }

 private:
  const Form& form_;
};

// The corrected fields of a store from the correction form; a failure naming the first bad one.
Result<Store> correctedFields(const Call& call, const Form& form, const std::string& key) {
  // Read from the storage for each correction and passed on by address, so both lists must stay
  // alive until validateStore returns.
  const auto areas = call.storage.app().areas();
  const auto types = call.storage.app().restaurantTypes();
  CorrectionFields fields(form);
  auto checked = validateStore(fields, consoleCorrectionPolicy(), {&areas, &types});
  // The operator sees one message at a time, even when the check found more problems.
  if (!checked.problems.empty()) return badField(checked.problems.front().message);
  Store s = std::move(checked.store);
  // The key comes from the path, so the form cannot turn the correction to another store.
  s.key = key;
  const std::string cards = form.text("cards");
  // Read here and not through the field source. Just these four values mean yes; an unticked box
  // sends nothing, which means no.
  s.cardsAccepted = cards == "是" || cards == "1" || cards == "on" || cards == "true";
  return s;
}

// "KEY/ACTION" of a store or proposal path; nullopt without both.
std::optional<std::pair<std::string, std::string>> keyAndAction(std::string_view rest) {
  // Splits at the last slash, so a key may hold slashes itself: "a/b/close" gives "a/b" and
  // "close". "close", "/close" and "a/" give nullopt.
  const auto slash = rest.rfind('/');
  if (slash == std::string_view::npos || slash == 0 || slash + 1 == rest.size())
    return std::nullopt;
  return std::pair{std::string(rest.substr(0, slash)), std::string(rest.substr(slash + 1))};
}

Response proposalAction(const Call& call, const ConsoleSession& s, const std::string& key,
                        const std::string& action) {
  const Form form(call.req);
  if (form.failed()) return badRequest(form.failure());
  auto& console = call.storage.console();
  if (action == "approve" || action == "reject") {
    const auto reason = requiredReason(form);
    if (!reason) return badRequest(reason.error());
    // Both actions are the same review and differ only in the resulting state and the message.
    const bool approve = action == "approve";
    return outcome(console.review(key, approve ? StoreState::Listed : StoreState::Rejected,
                                  by(call, s, *reason)),
                   approve ? "已核准上架" : "已退回");
  }
  if (action == "merge") {
    const std::string target = form.text("target");
    // Tested before the reason, so a form lacking both is told about the target first. Whether the
    // target exists is left to merge, whose UnknownTarget outcome() turns into 404.
    if (target.empty()) return badRequest(badField("請選擇要併入的店家 (field \"target\")"));
    const auto reason = requiredReason(form);
    if (!reason) return badRequest(reason.error());
    return outcome(console.merge(key, target, by(call, s, *reason)), "已併入 " + target);
  }
  return refusal(404, "no such action");
}

Response storeAction(const Call& call, const ConsoleSession& s, const std::string& key,
                     const std::string& action) {
  const Form form(call.req);
  if (form.failed()) return badRequest(form.failure());
  auto& console = call.storage.console();
  // Unknown actions are turned away before the reason is read, so they get 404 and not a demand
  // for a reason. A new action must be added to this list as well as below.
  if (action != "close" && action != "reopen" && action != "confirm" && action != "correct")
    return refusal(404, "no such action");
  const auto reason = requiredReason(form);
  if (!reason) return badRequest(reason.error());
  const ActionBy who = by(call, s, *reason);
  if (action == "close") return outcome(console.close(key, who), "已標示歇業");
  if (action == "reopen") return outcome(console.reopen(key, who), "已重新上架");
  if (action == "confirm") return outcome(console.confirm(key, who), "已確認仍在營業");
  // Only "correct" gets this far. The store is looked up before the fields are checked, so an
  // unknown key gives 404 and not a complaint about a field.
  if (!console.store(key)) return refusal(404, "查無此店家");
  const auto corrected = correctedFields(call, form, key);
  if (!corrected) return badRequest(corrected.error());
  return outcome(console.correct(*corrected, who), "已修正店家資料");
}

Response importCsv(const Call& call, const ConsoleSession& s) {
  // The body is the CSV itself, so the reason travels in the query.
  const auto reason =
      checkedReason(trimUnicodeSpace(call.req.queryValue("reason").value_or("")), "query");
  if (!reason) return badRequest(reason.error());
  // This local hides the helper done(), so both replies below are built with answer().
  const auto done =
      importStoreCsv(call.storage.console(), call.req.bodyText(), call.now, by(call, s, *reason));
  if (!done.errors.empty()) {
    json j = {{"error", true}, {"msg", "CSV 有錯誤，沒有匯入任何資料"}, {"errors", done.errors}};
    return answer(j, 400);
  }
  return answer({{"error", false},
                 {"msg", "已匯入 " + std::to_string(done.keys.size()) + " 家店"},
                 {"keys", done.keys}});
}

Response exportCsv(const Call& call, const ConsoleSession& s) {
  const auto stores = call.storage.maintenance().allStores(std::nullopt);
  // An export changes no store but leaves an audit entry with the number of stores, written before
  // the file is built; if the entry cannot be stored and throws, no data is sent.
  call.storage.console().record({0, call.now, s.operatorName, "export", "", "", "", "",
                                 std::to_string(stores.size()) + " 家店"});
  Response r;
  r.contentType = "text/csv; charset=utf-8";
  r.body = writeStoreCsv(stores);
  guard(r);
  // The first ten characters of the time text are the day, so the file is named by the day in
  // Taiwan.
  const std::string day = taiwanTime(call.now).substr(0, 10);
  r.headers.emplace_back("Content-Disposition",
                         "attachment; filename=\"qinghe-stores-" + day + ".csv\"");
  return r;
}

Response changePassword(const Call& call, const ConsoleSession& s, const std::string& token) {
  const Form form(call.req);
  if (form.failed()) return badRequest(form.failure());
  // Both passwords are read untrimmed, as at sign-in, so that the same typing gives the same
  // password.
  const std::string current = form.first("current").value_or("");
  const std::string next = form.first("password").value_or("");
  const std::string address = clientAddress(call);
  // The same throttle as at sign-in, for this address and operator, so wrong guesses at the
  // current password are limited here as well.
  const auto delay = call.console.logins().admit(address, s.operatorName, call.now);
  if (!delay) return refusal(429, "密碼錯誤太多次，請一分鐘後再試");
  std::this_thread::sleep_for(*delay);
  auto& console = call.storage.console();
  const auto op = console.findOperator(s.operatorName);
  // A session opened with a one-time password is checked against the hash it took along at
  // sign-in, since that password has been consumed; other sessions are checked against the stored
  // hash.
  if (!op || !verifyPassword(current, s.mustChangePassword ? s.oneTimeHash : op->passwordHash))
    return refusal(403, "目前的密碼不正確");
  // Reported before the new password is judged: the current one was right, so a refused new one
  // must not count as a failed attempt.
  call.console.logins().succeeded(address, s.operatorName, call.now);
  if (const std::string problem = passwordProblem(next); !problem.empty())
    return refusal(400, problem);
  if (next == current) return refusal(400, "新密碼不能和目前的密碼相同");
  // The `false` lifts the duty to change the password, and the audit reason stays empty because
  // none is asked for here. No version back is answered as not signed in.
  const auto version =
      console.setPassword(s.operatorName, hashPassword(next), false, by(call, s, ""));
  if (!version) return refusal(401, "請先登入");
  // Moves this session to the new version. Without it sessionOf would end it at the next request,
  // as happens to the operator's other sessions, which still carry the old version.
  call.console.sessions().passwordChanged(token, *version);
  return done("已設定新密碼");
}

// Picks the handler for the path after "api/". handleConsole has already checked the session, the
// origin and the CSRF token, so the handlers do not check them again. A path or method that
// matches nothing falls through to the 404 at the end.
Response api(const Call& call, const ConsoleSession& s, const std::string& token,
             std::string_view rest) {
  const std::string& method = call.req.method;
  const bool get = method == "GET";
  if (rest == "session" && get) {
    json j = {{"operator", s.operatorName},
              {"csrf", s.csrf},
              {"mustChangePassword", s.mustChangePassword},
              {"staleDays", call.console.options().staleAfterDays}};
    // Left out while a one-time password is in force, since the queues are closed then too.
    if (!s.mustChangePassword) j["counts"] = counts(call);
    return answer(j);
  }
  if (rest == "password" && !get) return changePassword(call, s, token);
  if (rest == "logout" && !get) {
    // The session is ended on the server as well as in the browser, so a kept copy of the cookie
    // no longer signs in.
    call.console.sessions().end(token);
    call.storage.console().record({0, call.now, s.operatorName, "logout", "", "", "", "", ""});
    Response r = done("已登出");
    r.headers.emplace_back("Set-Cookie", sessionCookie(call, "", true));
    return r;
  }
  // Until a new password is set, everything below is closed. An endpoint that must work before
  // then, like the three above, has to stand before this line.
  if (s.mustChangePassword) return refusal(403, "請先設定新密碼");
  if (get) {
    if (rest == "proposals") return proposals(call);
    if (rest == "reports") return reports(call);
    if (rest == "stale") return stale(call);
    if (rest == "hours") return unreadableHoursQueue(call);
    if (rest == "audit") return auditLog(call);
    if (rest == "export") return exportCsv(call, s);
    if (rest == "stores") return findStores(call);
    if (rest == "areas") return areas(call);
    // All that follows the seven characters of "stores/" is the key, slashes included; "stores/"
    // with nothing after it ends in 404.
    if (rest.substr(0, 7) == "stores/" && rest.size() > 7)
      return storePage(call, std::string(rest.substr(7)));
  } else if (method == "POST") {
    if (rest == "import") return importCsv(call, s);
    if (rest.substr(0, 10) == "proposals/") {
      // A path without both a key and an action falls through to the 404.
      if (auto ka = keyAndAction(rest.substr(10)))
        return proposalAction(call, s, ka->first, ka->second);
    }
    if (rest.substr(0, 7) == "stores/") {
      if (auto ka = keyAndAction(rest.substr(7)))
        return storeAction(call, s, ka->first, ka->second);
    }
  }
  return refusal(404, "no such console endpoint");
}

}  // namespace

// A null store is replaced by the default SessionTable or LoginLimiter, so both pointers are set
// from here on. files_ reads options_, not the moved-from parameter, so options_ must stay
// declared before it in the class.
Console::Console(ConsoleOptions options, std::shared_ptr<SessionStore> sessions,
                 std::shared_ptr<ThrottleStore> logins)
    : options_(std::move(options)),
      files_(options_.filesDir),
      sessions_(sessions ? std::move(sessions) : std::make_shared<SessionTable>()),
      logins_(logins ? std::move(logins) : std::make_shared<LoginLimiter>()) {}

bool isConsolePath(std::string_view path) {
  // The slash in the prefix matters: "/admin/x" is a console path, "/administrator" is not.
  return path == "/admin" || path.substr(0, kPrefix.size()) == kPrefix;
}

// Needs a path that isConsolePath accepts. The order is the rule here: what is open without a
// session comes first, then the session, then origin and CSRF token for all but GET, and only then
// the API or a file. Moving a path up removes the checks it would have passed through.
Response handleConsole(const Request& request, Storage& storage, Console& console,
                       std::int64_t now) {
  const Call call{request, storage, console, now};
  // Must come before the prefix is cut off: "/admin" is one character shorter than the prefix, and
  // substr throws when it starts past the end.
  if (request.path == "/admin") return redirect("/admin/", 308);
  const std::string_view rest = std::string_view(request.path).substr(kPrefix.size());
  const bool get = request.method == "GET";
  // The sign-in page, its files and its POST are the only paths open without a session.
  if (rest == "login") {
    if (get) return file(call, "login.html");
    return request.method == "POST" ? login(call) : refusal(405, "method not allowed");
  }
  // Cutting the six characters of "login/" leaves the bare names "login.js" and "style.css" under
  // which the files are kept.
  if (get && (rest == "login/login.js" || rest == "login/style.css"))
    return file(call, rest.substr(6));

  const bool isApi = rest.substr(0, 4) == "api/";
  const std::string token = cookie(request, kConsoleCookie);
  const auto session = sessionOf(call, token);
  if (!session) {
    // A browser opening a page is led to the sign-in; an API call gets a 401 that its script can
    // tell apart from an answer.
    if (get && !isApi) return redirect("/admin/login");
    return refusal(401, "請先登入");
  }
  if (!get) {
    if (!sameOrigin(request, console)) return refusal(403, "拒絕來自其他網站的要求");
    // The CSRF token comes in a header, or in the form of a form post.
    std::string sent = request.header("x-csrf-token").value_or("");
    // An import's body is CSV and not a form, so it is not searched for a token. In other bodies
    // the first "csrf" field counts.
    if (sent.empty() && request.path != kConsoleImportPath) {
      if (auto pairs = parseFormQuery(request.body)) {
        for (const auto& [k, v] : *pairs) {
          if (k == "csrf") {
            sent = v;
            break;
          }
        }
      }
    }
    // A missing token is refused outright, and one that was sent is compared in constant time, so
    // the time taken does not tell how much of it was right.
    if (sent.empty() || !constantTimeEqual(sent, session->csrf))
      return refusal(403, "缺少或錯誤的 CSRF 驗證碼，請重新整理頁面");
  }
  if (isApi) return api(call, *session, token, rest.substr(4));
  if (!get) return refusal(405, "method not allowed");
  if (rest.empty()) return file(call, "index.html");
  // Console files have single names, so a path with a slash is no page. The sign-in page is served
  // at /admin/login only.
  if (rest.find('/') != std::string_view::npos || rest == "login.html")
    return refusal(404, "no such page");
  return file(call, rest);
}

// Returns the refusal to send, or nullopt to go on and read the body. It only saves reading a body
// that would be refused anyway: handleConsole makes the checks again, so a nullopt here grants
// nothing.
std::optional<Response> screenConsoleHeader(const Request& header, Console& console,
                                            std::int64_t now) {
  if (header.method == "GET" || !isConsolePath(header.path)) return std::nullopt;
  const std::string_view rest = std::string_view(header.path).substr(kPrefix.size());
  if (rest == "login") {
    // A sign-in has no session to look for, so the origin is all that the header can be checked
    // for.
    if (!sameOrigin(header, console)) return refusal(403, "拒絕來自其他網站的登入");
    return std::nullopt;
  }
  std::optional<ConsoleSession> session;
  try {
    // Sessions may be kept in a database. Its failure is logged and answered here with 503, so it
    // neither escapes as an exception nor looks like a missing session, which would send the
    // operator to sign in again.
    session = console.sessions().screen(cookie(header, kConsoleCookie), now);
  } catch (const StorageError& e) {
    logProblem(Severity::Error, std::string("the database failed a console header: ") + e.what());
    return refusal(503, "the database is busy or unavailable; try again");
  }
  if (!session) return refusal(401, "請先登入");
  if (!sameOrigin(header, console)) return refusal(403, "拒絕來自其他網站的要求");
  // A form post may carry its token in the body instead; the import only in the header.
  const std::string sent = header.header("x-csrf-token").value_or("");
  // Without a header token only the import is refused; other requests go on, and handleConsole
  // looks for the token in the form. A token that was sent must match in either case.
  if (sent.empty() ? header.path == kConsoleImportPath : !constantTimeEqual(sent, session->csrf))
    return refusal(403, "缺少或錯誤的 CSRF 驗證碼，請重新整理頁面");
  return std::nullopt;
}

// Names the two paths whose handlers sleep for the throttle and then run a password check. Another
// handler of that kind must be added here, or it will hold up the threads that serve the other
// requests.
bool checksPassword(const Request& request) {
  return request.method == "POST" &&
         (request.path == "/admin/login" || request.path == "/admin/api/password");
}

// Takes 1 to 32 ASCII characters. The ranges are written out so that no locale plays a part, and a
// byte of a multi-byte character fails.
bool isValidOperatorName(std::string_view name) {
  if (name.empty() || name.size() > 32) return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '_' || c == '-';
  });
}

// Creates an operator, or with `reset` gives one a new password. Only the hash is stored and the
// plain text is returned, so the caller must show it now: it cannot be read back later. Either way
// the operator has to choose a new password after signing in. nullopt means that the storage did
// not take the change, and the password made here is then worthless.
std::optional<std::string> issueOneTimePassword(ConsoleStorage& storage, const std::string& name,
                                                bool reset, std::int64_t now) {
  const std::string password = oneTimePassword();
  const ActionBy by{kCommandLineOperator, "", now};
  if (reset) {
    if (!storage.setPassword(name, hashPassword(password), true, by)) return std::nullopt;
    return password;
  }
  Operator op;
  op.name = name;
  op.passwordHash = hashPassword(password);
  op.mustChangePassword = true;
  // The starting version, which sessions copy at sign-in and sessionOf compares.
  op.passwordVersion = 1;
  op.createdAt = now;
  if (!storage.addOperator(op, by)) return std::nullopt;
  return password;
}

}  // namespace qinghe::server
