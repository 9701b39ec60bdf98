/*
 * Answers HTTP requests from a queue of prepared responses instead of a network. request() and
 * download() both end in start(), which logs the request, files it in pending_ and asks take() for
 * the first matching answer; schedule() then sets a loop timer that leads to deliver(). A request
 * without an answer either gets a scheduled failure or is held with timer 0 until answer() brings
 * a match. Delivery depends on the entry in pending_: emit() looks the id up again before each
 * download event, because a handler may have removed it.
 */
#include "engine/net/scripted_transport.h"

#include <algorithm>

#include "engine/net/download_file.h"

namespace engine {

bool ScriptedTransport::Answer::matches(const std::string& url) const {
  if (regex) return std::regex_search(url, *regex);
  return url.find(pattern) != std::string::npos;
}

ScriptedTransport::ScriptedTransport(EventLoop& loop, Unmatched unmatched)
    : loop_(loop), unmatched_(unmatched) {}

ScriptedTransport::~ScriptedTransport() {
  for (auto& [id, p] : pending_) {
    if (p.timer != 0) loop_.cancel(p.timer);
  }
}

void ScriptedTransport::answer(std::string pattern, HttpResponse response, AnswerOptions options) {
  Answer a{std::move(pattern), nullptr, std::move(response), options};
  // A bad expression is a fault in the test and throws std::regex_error here.
  if (options.match == UrlMatch::Regex) a.regex = std::make_shared<const std::regex>(a.pattern);
  answers_.push_back(std::move(a));
  // Serves held requests, recognised by timer 0, in id order, so the oldest match gets a
  // Repeat::Once answer. The delay then counts from this call, not from the request.
  for (auto& [id, p] : pending_) {
    if (p.timer != 0 || !p.owner.alive()) continue;
    if (auto taken = take(p.record.url)) schedule(id, *taken);
  }
}

void ScriptedTransport::succeed(std::string pattern, std::string body, AnswerOptions options) {
  answer(std::move(pattern), HttpResponse{false, 200, std::move(body), {}}, options);
}

void ScriptedTransport::fail(std::string pattern, std::string errorMessage, AnswerOptions options) {
  answer(std::move(pattern), HttpResponse{true, 0, {}, std::move(errorMessage)}, options);
}

void ScriptedTransport::clearAnswers() {
  answers_.clear();
}

std::optional<ScriptedTransport::Answer> ScriptedTransport::take(const std::string& url) {
  for (auto it = answers_.begin(); it != answers_.end(); ++it) {
    if (!it->matches(url)) continue;
    Answer a = *it;
    if (a.options.repeat == Repeat::Once) answers_.erase(it);
    return a;
  }
  return std::nullopt;
}

RequestId ScriptedTransport::request(HttpRequest request, ResponseHandler onResponse, Token owner) {
  RecordedRequest r;
  r.method = request.method;
  r.url = std::move(request.url);
  r.headers = std::move(request.headers);
  if (request.method == HttpMethod::Post) r.body = std::move(request.body);
  r.timeoutMs = request.timeoutMs;
  r.maxBodyBytes = request.maxBodyBytes;
  return start(std::move(r), std::move(onResponse), nullptr, owner);
}

RequestId ScriptedTransport::download(DownloadRequest request, DownloadHandler onEvent,
                                      Token owner) {
  RecordedRequest r;
  r.url = std::move(request.url);
  r.headers = std::move(request.headers);
  r.timeoutMs = request.timeoutMs;
  r.isDownload = true;
  r.directory = std::move(request.directory);
  r.fileName = std::move(request.fileName);
  r.progress = request.progress;
  return start(std::move(r), nullptr, std::move(onEvent), owner);
}

RequestId ScriptedTransport::start(RecordedRequest record, ResponseHandler onResponse,
                                   DownloadHandler onDownload, Token owner) {
  // A dead owner's entry can stay behind: a held one has no timer, and emit() returns without
  // erasing it. A timer still running for an entry removed here finds no id in deliver() and does
  // nothing.
  std::erase_if(pending_, [](const auto& entry) { return !entry.second.owner.alive(); });
  const RequestId id = nextId_++;
  record.id = id;
  log_.push_back(record);
  const std::string url = record.url;
  pending_.emplace(
      id, Pending{std::move(record), std::move(onResponse), std::move(onDownload), owner, 0});
  if (auto taken = take(url)) {
    schedule(id, *taken);
  } else if (unmatched_ == Unmatched::Fail) {
    schedule(id, Answer{url, nullptr, HttpResponse{true, 0, {}, "no scripted answer for " + url},
                        AnswerOptions{}});
  }
  return id;
}

void ScriptedTransport::schedule(RequestId id, const Answer& answer) {
  auto it = pending_.find(id);
  if (it == pending_.end()) return;
  // The response is captured by value, since the Answer passed in is the caller's temporary copy.
  it->second.timer = loop_.after(
      answer.options.delayMs, [this, id, response = answer.response] { deliver(id, response); },
      lifetime_.token(), "scripted answer " + it->second.record.url);
}

void ScriptedTransport::deliver(RequestId id, const HttpResponse& response) {
  auto it = pending_.find(id);
  if (it == pending_.end()) return;
  if (it->second.record.isDownload) {
    deliverDownload(id, response);
    return;
  }
  // The entry leaves pending_ before the handler runs, so inside the handler the request no longer
  // counts as pending and cancel() returns false for it.
  Pending p = std::move(it->second);
  pending_.erase(it);
  if (!p.owner.alive() || !p.onResponse) return;
  // With a limit of 4, a body of 4 bytes passes and one of 5 fails; 0 sets no limit.
  const std::size_t limit = p.record.maxBodyBytes;
  // As the real client does: a body over the request's limit fails the transfer.
  const bool tooLarge = !response.isError && limit != 0 && response.body.size() > limit;
  const HttpResponse failure{true, response.status, {}, "response body too large"};
  loop_.invoke("scripted answer " + p.record.url,
               [&] { p.onResponse(tooLarge ? failure : response); });
}

bool ScriptedTransport::emit(RequestId id, const DownloadEvent& event) {
  auto it = pending_.find(id);
  if (it == pending_.end() || !it->second.owner.alive()) return false;
  // A copy, because the entry may go before or while the handler runs: it is erased below for the
  // last event, and the handler itself may cancel the id.
  DownloadHandler fn = it->second.onDownload;
  const bool last = event.phase == DownloadPhase::Ended;
  if (last) pending_.erase(it);
  if (fn) loop_.invoke("scripted download", [&] { fn(event); });
  return true;
}

void ScriptedTransport::deliverDownload(RequestId id, const HttpResponse& response) {
  const RecordedRequest& r = pending_.at(id).record;
  DownloadEvent ended;
  ended.phase = DownloadPhase::Ended;
  ended.status = response.status;
  ended.directory = r.directory;
  ended.fileName = r.fileName;
  // Read now, because r refers into pending_ and dangles once a handler run by emit() cancels the
  // request.
  const bool reportProgress = r.progress == ProgressReports::On;
  if (response.isError || response.status >= 400) {
    ended.isError = true;
    ended.errorMessage =
        response.isError ? response.errorMessage : "HTTP status " + std::to_string(response.status);
    emit(id, ended);
    return;
  }
  // The file is written before these events go out, so a write failure yields a lone "ended", and
  // a "began" handler already finds the file in place.
  if (std::string error = writeFileWhole(r.directory, r.fileName, response.body); !error.empty()) {
    ended.isError = true;
    ended.errorMessage = std::move(error);
    emit(id, ended);
    return;
  }
  const auto size = static_cast<std::int64_t>(response.body.size());
  // A 5-byte body reports 0 of 5 in "began", 5 of 5 in "progress" if asked for, and 5 of 5 in
  // "ended". A false from emit() means the request was cancelled or its owner went, which stops
  // the rest.
  DownloadEvent began = ended;
  began.phase = DownloadPhase::Began;
  began.bytesEstimated = size;
  if (!emit(id, began)) return;
  if (reportProgress) {
    DownloadEvent progress = began;
    progress.phase = DownloadPhase::Progress;
    progress.bytesTransferred = size;
    if (!emit(id, progress)) return;
  }
  ended.bytesTransferred = size;
  ended.bytesEstimated = size;
  emit(id, ended);
}

bool ScriptedTransport::cancel(RequestId id) {
  auto it = pending_.find(id);
  if (it == pending_.end()) return false;
  if (it->second.timer != 0) loop_.cancel(it->second.timer);
  pending_.erase(it);
  return true;
}

// Entries of dead owners may linger until the next start(), so they are filtered out of the count.
std::size_t ScriptedTransport::pending() const {
  return static_cast<std::size_t>(
      std::count_if(pending_.begin(), pending_.end(),
                    [](const auto& entry) { return entry.second.owner.alive(); }));
}

std::vector<RecordedRequest> ScriptedTransport::requestsTo(const std::string& part) const {
  std::vector<RecordedRequest> out;
  for (const auto& r : log_) {
    if (r.url.find(part) != std::string::npos) out.push_back(r);
  }
  return out;
}

}  // namespace engine
