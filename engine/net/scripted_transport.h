#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "engine/core/event_loop.h"
#include "engine/net/http_client.h"

namespace engine {

// How an answer's pattern is compared with a request's URL.
enum class UrlMatch { Substring, Regex };
// Once: the answer serves one request. Always: it serves every matching request.
enum class Repeat { Once, Always };
// What a request that no answer matches gets: a failure at the next pump, or nothing until a
// matching answer is queued.
enum class Unmatched { Fail, Hold };

struct AnswerOptions {
  // Virtual time between the request and its answer.
  TimeMs delayMs = 0;
  Repeat repeat = Repeat::Once;
  UrlMatch match = UrlMatch::Substring;
};

// One request as the transport saw it.
struct RecordedRequest {
  RequestId id = 0;
  HttpMethod method = HttpMethod::Get;
  std::string url{};
  HttpHeaders headers{};
  std::string body{};
  TimeMs timeoutMs = 0;
  // The request's body limit (0: none); a longer scripted body is delivered as a failure.
  std::size_t maxBodyBytes = 0;
  // Set for downloads.
  bool isDownload = false;
  std::string directory{};
  std::string fileName{};
  ProgressReports progress = ProgressReports::Off;
};

// HttpClient for tests. Answers are queued per URL pattern and delivered through the loop's
// timers, so they arrive in virtual time, on the event thread, while their owner lives. A
// download is answered by writing the answer's body into the target file (whole, as the real
// client does); a failed answer or a status of 400 or more saves nothing.
class ScriptedTransport final : public HttpClient {
 public:
  explicit ScriptedTransport(EventLoop& loop, Unmatched unmatched = Unmatched::Fail);
  ~ScriptedTransport() override;
  ScriptedTransport(const ScriptedTransport&) = delete;
  ScriptedTransport& operator=(const ScriptedTransport&) = delete;

  // Queues an answer. Patterns are tried in the order they were queued; answers of one pattern
  // are used in order. A held request that matches takes the answer at once.
  void answer(std::string pattern, HttpResponse response, AnswerOptions options = {});
  // Status 200 with body.
  void succeed(std::string pattern, std::string body, AnswerOptions options = {});
  // A transfer failure (isError), as a lost connection or a time-out gives.
  void fail(std::string pattern, std::string errorMessage = "scripted failure",
            AnswerOptions options = {});
  // Drops every queued answer (held and scheduled requests stay).
  void clearAnswers();

  RequestId request(HttpRequest request, ResponseHandler onResponse, Token owner = {}) override;
  RequestId download(DownloadRequest request, DownloadHandler onEvent, Token owner = {}) override;
  bool cancel(RequestId id) override;
  // Always 0: scripted answers come in virtual time.
  std::size_t inFlight() const override { return 0; }
  void poll() override {}
  std::size_t wait(TimeMs) override { return 0; }

  // Requests started and not yet answered, cancelled or dropped with their owner.
  std::size_t pending() const;
  // Every request made, oldest first.
  const std::vector<RecordedRequest>& requests() const { return log_; }
  // The requests whose URL contains part.
  std::vector<RecordedRequest> requestsTo(const std::string& part) const;
  void clearRequests() { log_.clear(); }

 private:
  struct Answer {
    std::string pattern;
    std::shared_ptr<const std::regex> regex;
    HttpResponse response;
    AnswerOptions options;
    bool matches(const std::string& url) const;
  };
  struct Pending {
    RecordedRequest record;
    ResponseHandler onResponse;
    DownloadHandler onDownload;
    Token owner;
    // 0 while held.
    TimerId timer = 0;
  };

  RequestId start(RecordedRequest record, ResponseHandler onResponse, DownloadHandler onDownload,
                  Token owner);
  // Takes the answer for url out of the queue (or copies it, for Repeat::Always).
  std::optional<Answer> take(const std::string& url);
  void schedule(RequestId id, const Answer& answer);
  void deliver(RequestId id, const HttpResponse& response);
  void deliverDownload(RequestId id, const HttpResponse& response);
  // Runs a copy of the handler if the request is still pending and its owner alive.
  bool emit(RequestId id, const DownloadEvent& event);

  EventLoop& loop_;
  Unmatched unmatched_;
  std::vector<Answer> answers_;
  std::map<RequestId, Pending> pending_;
  std::vector<RecordedRequest> log_;
  RequestId nextId_ = 1;
  Lifetime lifetime_;
};

}  // namespace engine
