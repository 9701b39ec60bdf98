#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/clock.h"
#include "engine/core/lifetime.h"

namespace engine {

using RequestId = std::uint64_t;

enum class HttpMethod { Get, Post };

// "GET" or "POST".
std::string_view methodName(HttpMethod method);

// Header fields in the order they are sent. Names compare without regard to case.
using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

// The value of the first field called `name` (any case), if there is one.
std::optional<std::string> headerValue(const HttpHeaders& headers, std::string_view name);
// The address as a log line may show it: without its query, which can hold keys and device ids.
std::string urlForLog(std::string_view url);
// Why a request to url with these header fields cannot go out as it is: an empty URL or one with
// a control character, a field name that is empty or holds ':' or a control character, a value
// with CR, LF or NUL. Empty when it can.
std::string requestProblem(std::string_view url, const HttpHeaders& headers);

struct HttpRequest {
  HttpMethod method = HttpMethod::Get;
  std::string url{};
  HttpHeaders headers{};
  // Sent with POST; ignored for GET.
  std::string body{};
  // Whole-transfer limit in milliseconds; 0 takes the client's default.
  TimeMs timeoutMs = 0;
  // A response body larger than this fails the request (isError); 0 takes the client's
  // limit. A client never allows more than its own limit.
  std::size_t maxBodyBytes = 0;
};

// One answer. isError marks a transfer that failed (no connection, time-out, refused
// request); an answer from the server, whatever its status, is not an error.
struct HttpResponse {
  bool isError = false;
  int status = 0;
  std::string body{};
  std::string errorMessage{};
};

enum class DownloadPhase { Began, Progress, Ended };

// "began", "progress" or "ended".
std::string_view phaseName(DownloadPhase phase);

enum class ProgressReports { Off, On };

struct DownloadRequest {
  std::string url{};
  // Existing folder the file is saved in.
  std::string directory{};
  // A plain file name: no folder separators, not "." or "..".
  std::string fileName{};
  HttpHeaders headers{};
  TimeMs timeoutMs = 0;
  ProgressReports progress = ProgressReports::Off;
};

// A download delivers "began" once the server has answered, "progress" events while the body
// arrives (when asked for), then exactly one "ended". A failed download delivers "ended" with
// isError and leaves no file behind; "began" may be missing then.
struct DownloadEvent {
  DownloadPhase phase = DownloadPhase::Ended;
  bool isError = false;
  int status = 0;
  std::int64_t bytesTransferred = 0;
  // -1 while the size is unknown.
  std::int64_t bytesEstimated = -1;
  std::string directory{};
  std::string fileName{};
  std::string errorMessage{};
};

using ResponseHandler = std::function<void(const HttpResponse&)>;
using DownloadHandler = std::function<void(const DownloadEvent&)>;

// Asynchronous HTTP. Every method is called on the event thread, and every handler runs on the
// event thread, later than the call that started the request, never from inside it. A handler
// whose owner has gone never runs.
class HttpClient {
 public:
  // Time-out of requests that give none of their own.
  static constexpr TimeMs kDefaultTimeoutMs = 30'000;

  virtual ~HttpClient() = default;

  // Starts a request; onResponse receives exactly one answer unless the request is cancelled.
  virtual RequestId request(HttpRequest request, ResponseHandler onResponse, Token owner = {}) = 0;

  // Starts a download. The file appears under its name whole or not at all: the body is written
  // to a hidden name in the same folder and renamed when complete. A status of 400 or more
  // counts as a failure and saves nothing.
  virtual RequestId download(DownloadRequest request, DownloadHandler onEvent,
                             Token owner = {}) = 0;

  // A cancelled request delivers nothing more. Returns whether it was still pending.
  virtual bool cancel(RequestId id) = 0;

  // Transfers whose answer depends on real time (the network). A runner on virtual time waits
  // for this to reach 0 before moving the clock. Answers scheduled in virtual time are not
  // counted.
  virtual std::size_t inFlight() const = 0;

  // Moves transfers on and delivers what has finished. Never blocks.
  virtual void poll() = 0;

  // Blocks up to maxMs of real time while transfers are in flight and none has news, then
  // polls. Returns inFlight().
  virtual std::size_t wait(TimeMs maxMs) = 0;
};

}  // namespace engine
