#include "engine/net/curl_http_client.h"

#include <curl/curl.h>

#include <algorithm>
#include <mutex>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/net/download_file.h"

namespace engine {

namespace {

enum class Kind { Request, Download };

void initCurlOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

struct CurlHttpClient::Impl {
  // libcurl holds pointers to this object, its error buffer and its post body, so it must not move
  // while the easy handle lives. It is kept behind a unique_ptr, which may itself change hands
  // freely.
  struct Transfer {
    RequestId id = 0;
    Kind kind = Kind::Request;
    CURL* easy = nullptr;
    curl_slist* headerList = nullptr;
    std::string postBody;
    ResponseHandler onResponse;
    DownloadHandler onDownload;
    Token owner;
    std::string label;
    std::size_t maxBodyBytes = 0;
    std::string responseBody;
    bool tooLarge = false;
    PartFile part;
    std::string directory;
    std::string fileName;
    ProgressReports progress = ProgressReports::Off;
    std::int64_t received = 0;
    std::int64_t reported = 0;
    bool beganSent = false;
    char errorBuffer[CURL_ERROR_SIZE] = {};
  };

  // A handler call waiting for delivery at the end of a poll.
  struct Delivery {
    RequestId id;
    bool final;
    Token owner;
    std::string label;
    std::function<void()> fn;
  };

  Impl(EventLoop& l, CurlHttpClientOptions o) : loop(l), options(std::move(o)) {
    initCurlOnce();
    multi = curl_multi_init();
  }

  ~Impl() {
    for (auto& [id, transfer] : transfers)
      release(*transfer);
    curl_multi_cleanup(multi);
  }

  // The easy handle leaves the multi handle before it is cleaned up, and the header list is freed
  // only after that because libcurl does not copy it. Pointers are reset, so a second call finds
  // nothing left to free.
  void release(Transfer& t) {
    if (t.easy != nullptr) {
      curl_multi_remove_handle(multi, t.easy);
      curl_easy_cleanup(t.easy);
      t.easy = nullptr;
    }
    if (t.headerList != nullptr) {
      curl_slist_free_all(t.headerList);
      t.headerList = nullptr;
    }
    t.part.abandon();
  }

  // Returning fewer bytes than were offered makes libcurl abort the transfer with a write error.
  // tooLarge lets finish() tell the body limit apart from other causes. A body of exactly
  // maxBodyBytes is still accepted.
  static std::size_t onBody(char* data, std::size_t size, std::size_t count, void* user) {
    auto& t = *static_cast<Transfer*>(user);
    const std::size_t bytes = size * count;
    if (t.kind == Kind::Download) {
      if (!t.part.write(data, bytes)) return 0;
    } else {
      if (t.responseBody.size() + bytes > t.maxBodyBytes) {
        t.tooLarge = true;
        return 0;
      }
      t.responseBody.append(data, bytes);
    }
    t.received += static_cast<std::int64_t>(bytes);
    return bytes;
  }

  // Sets up the easy handle; returns an error text when the transfer cannot start.
  std::string start(Transfer& t, const std::string& url, const HttpHeaders& headers,
                    HttpMethod method, TimeMs timeoutMs) {
    if (auto problem = requestProblem(url, headers); !problem.empty()) return problem;
    t.easy = curl_easy_init();
    if (t.easy == nullptr) return "cannot create a transfer";
    CURL* e = t.easy;
    const long timeout = static_cast<long>(timeoutMs > 0 ? timeoutMs : options.defaultTimeoutMs);
    curl_easy_setopt(e, CURLOPT_URL, url.c_str());
    curl_easy_setopt(e, CURLOPT_PRIVATE, &t);
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t.errorBuffer);
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, timeout);
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, timeout);
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(e, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(e, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(e, CURLOPT_USERAGENT, options.userAgent.c_str());
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &Impl::onBody);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &t);
    if (t.kind == Kind::Download) curl_easy_setopt(e, CURLOPT_FAILONERROR, 1L);
    for (const auto& [name, value] : headers) {
      const std::string line = value.empty() ? name + ";" : name + ": " + value;
      t.headerList = curl_slist_append(t.headerList, line.c_str());
    }
    if (method == HttpMethod::Post) {
      // No "Expect: 100-continue" round trip before the body.
      t.headerList = curl_slist_append(t.headerList, "Expect:");
      curl_easy_setopt(e, CURLOPT_POST, 1L);
      curl_easy_setopt(e, CURLOPT_POSTFIELDS, t.postBody.data());
      curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(t.postBody.size()));
    }
    if (t.headerList != nullptr) curl_easy_setopt(e, CURLOPT_HTTPHEADER, t.headerList);
    if (curl_multi_add_handle(multi, e) != CURLM_OK) return "cannot start the transfer";
    return {};
  }

  // Always returns a fresh id, even when the transfer cannot start. The failure waits in failed
  // until the next poll(), so a handler never runs before the caller has its id, and the entry in
  // awaiting keeps it cancellable.
  RequestId add(std::unique_ptr<Transfer> t, const std::string& url, const HttpHeaders& headers,
                HttpMethod method, TimeMs timeoutMs) {
    const RequestId id = nextId++;
    t->id = id;
    std::string problem;
    if (t->kind == Kind::Download && !t->part.open(t->directory, t->fileName)) {
      problem = t->part.error();
    } else {
      problem = start(*t, url, headers, method, timeoutMs);
    }
    if (!problem.empty()) {
      release(*t);
      failed.push_back(finalDelivery(*t, problem, 0));
      awaiting.insert(id);
      return id;
    }
    transfers.emplace(id, std::move(t));
    return id;
  }

  // Moves the handler and the response body out of the transfer, so it must be the last delivery
  // built for it. A failed request reports an empty body even if part of it had arrived.
  Delivery finalDelivery(Transfer& t, std::string error, int status) {
    Delivery d{t.id, true, t.owner, t.label, nullptr};
    if (t.kind == Kind::Request) {
      HttpResponse r;
      r.isError = !error.empty();
      r.status = status;
      r.errorMessage = std::move(error);
      if (!r.isError) r.body = std::move(t.responseBody);
      d.fn = [fn = std::move(t.onResponse), r = std::move(r)] { fn(r); };
    } else {
      DownloadEvent ev = downloadEvent(t, DownloadPhase::Ended, status);
      ev.isError = !error.empty();
      ev.errorMessage = std::move(error);
      d.fn = [fn = std::move(t.onDownload), ev = std::move(ev)] { fn(ev); };
    }
    return d;
  }

  static DownloadEvent downloadEvent(const Transfer& t, DownloadPhase phase, int status) {
    DownloadEvent ev;
    ev.phase = phase;
    ev.status = status;
    ev.bytesTransferred = t.received;
    ev.directory = t.directory;
    ev.fileName = t.fileName;
    // A transfer refused by add() has already been released, so there is no handle to ask for a
    // length.
    if (t.easy != nullptr) {
      curl_off_t length = -1;
      if (curl_easy_getinfo(t.easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK) {
        ev.bytesEstimated = length;
      }
    }
    return ev;
  }

  int statusOf(const Transfer& t) const {
    long status = 0;
    if (t.easy != nullptr) curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &status);
    return static_cast<int>(status);
  }

  Delivery phaseDelivery(Transfer& t, DownloadPhase phase) {
    DownloadEvent ev = downloadEvent(t, phase, statusOf(t));
    // The handler is copied here, not moved, because later events of the same download still need
    // it.
    return Delivery{t.id, false, t.owner, t.label,
                    [fn = t.onDownload, ev = std::move(ev)] { fn(ev); }};
  }

  // The "began" and "progress" events that are due for a download.
  void phaseEvents(Transfer& t, std::vector<Delivery>& out) {
    if (t.kind != Kind::Download) return;
    // The status check lets a download with an empty body begin too, though no byte is ever
    // received.
    if (!t.beganSent && (t.received > 0 || statusOf(t) >= 200)) {
      t.beganSent = true;
      out.push_back(phaseDelivery(t, DownloadPhase::Began));
    }
    // Progress is compared with the last reported count, so several chunks within one poll give
    // one event and a poll without new data gives none.
    if (t.beganSent && t.progress == ProgressReports::On && t.received > t.reported) {
      t.reported = t.received;
      out.push_back(phaseDelivery(t, DownloadPhase::Progress));
    }
  }

  // A download counts as successful only once commit() has worked. On success, phaseEvents() runs
  // first so that a file finished within a single poll still reports its beginning before its end.
  void finish(Transfer& t, CURLcode code, std::vector<Delivery>& out) {
    const int status = statusOf(t);
    std::string error;
    if (code != CURLE_OK) {
      error = t.tooLarge ? "response body too large"
                         : (t.errorBuffer[0] != '\0' ? std::string(t.errorBuffer)
                                                     : std::string(curl_easy_strerror(code)));
    } else if (t.kind == Kind::Download && !t.part.commit()) {
      error = t.part.error();
    }
    if (error.empty()) phaseEvents(t, out);
    out.push_back(finalDelivery(t, std::move(error), status));
  }

  void poll() {
    // Guards the stage that walks transfers against a nested call.
    if (polling) return;
    polling = true;
    std::vector<Delivery> out;
    out.swap(failed);

    // Transfers whose owner has gone stop here and deliver nothing.
    for (auto it = transfers.begin(); it != transfers.end();) {
      if (it->second->owner.alive()) {
        ++it;
        continue;
      }
      release(*it->second);
      it = transfers.erase(it);
    }

    int running = 0;
    curl_multi_perform(multi, &running);
    for (auto& [id, transfer] : transfers)
      phaseEvents(*transfer, out);

    int queued = 0;
    while (CURLMsg* msg = curl_multi_info_read(multi, &queued)) {
      if (msg->msg != CURLMSG_DONE) continue;
      Transfer* raw = nullptr;
      curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, &raw);
      if (raw == nullptr) continue;
      // Copied out now because the message is no longer valid once release() removes the handle.
      const CURLcode code = msg->data.result;
      auto it = transfers.find(raw->id);
      if (it == transfers.end()) continue;
      std::unique_ptr<Transfer> t = std::move(it->second);
      transfers.erase(it);
      finish(*t, code, out);
      // From here until delivery the id is found in awaiting instead of transfers, so cancel() can
      // still stop the final event.
      awaiting.insert(t->id);
      release(*t);
    }
    // Cleared before the handlers run, so a handler may start, cancel or poll transfers; the list
    // being delivered is local to this call.
    polling = false;

    for (auto& d : out) {
      if (d.final) {
        // Erasing before the call means the handler no longer sees its own request as in flight.
        // It also comes before the owner check, so an id whose owner has gone does not stay
        // behind.
        if (awaiting.erase(d.id) == 0) continue;  // cancelled meanwhile
      } else if (transfers.count(d.id) == 0 && awaiting.count(d.id) == 0) {
        continue;
      }
      if (!d.owner.alive()) continue;
      loop.invoke(d.label, d.fn);
    }
  }

  std::size_t wait(TimeMs maxMs) {
    // Sleeps only if no final event is already due; otherwise poll() delivers it at once. Network
    // activity ends the sleep early. The result counts what is still unfinished after the handlers
    // have run.
    if (awaiting.empty() && !transfers.empty() && maxMs > 0) {
      curl_multi_poll(multi, nullptr, 0, static_cast<int>(maxMs), nullptr);
    }
    poll();
    return transfers.size() + awaiting.size();
  }

  // True when the request was still pending, either running or finished but undelivered. Its
  // handler is not called afterwards. An unknown or already delivered id gives false.
  bool cancel(RequestId id) {
    if (awaiting.erase(id) != 0) return true;
    auto it = transfers.find(id);
    if (it == transfers.end()) return false;
    release(*it->second);
    transfers.erase(it);
    return true;
  }

  EventLoop& loop;
  CurlHttpClientOptions options;
  CURLM* multi = nullptr;
  RequestId nextId = 1;
  std::unordered_map<RequestId, std::unique_ptr<Transfer>> transfers;
  // Finished (or refused) requests whose final event has not been delivered yet.
  std::unordered_set<RequestId> awaiting;
  std::vector<Delivery> failed;
  bool polling = false;
  Lifetime lifetime;
};

CurlHttpClient::CurlHttpClient(EventLoop& loop, CurlHttpClientOptions options)
    : impl_(std::make_unique<Impl>(loop, std::move(options))) {
  if (impl_->options.pollOnFrames == PollOnFrames::Yes) {
    // Frames are wanted only while a transfer is in flight or a handler is to be called.
    Impl* impl = impl_.get();
    // The listener holds a plain pointer, so it is tied to the token of impl->lifetime, which ends
    // together with the Impl. Without pollOnFrames, the program has to call poll() or wait()
    // itself.
    loop.addFrameListener([impl](TimeMs) { impl->poll(); }, impl->lifetime.token(), "http poll",
                          [impl] {
                            return !impl->transfers.empty() || !impl->awaiting.empty() ||
                                   !impl->failed.empty();
                          });
  }
}

CurlHttpClient::~CurlHttpClient() = default;

RequestId CurlHttpClient::request(HttpRequest request, ResponseHandler onResponse, Token owner) {
  auto t = std::make_unique<Impl::Transfer>();
  t->kind = Kind::Request;
  t->onResponse = std::move(onResponse);
  t->owner = owner;
  t->label = "http " + std::string(methodName(request.method)) + " " + urlForLog(request.url);
  t->maxBodyBytes = request.maxBodyBytes != 0
                        ? std::min(request.maxBodyBytes, impl_->options.maxBodyBytes)
                        : impl_->options.maxBodyBytes;
  t->postBody = std::move(request.body);
  return impl_->add(std::move(t), request.url, request.headers, request.method, request.timeoutMs);
}

RequestId CurlHttpClient::download(DownloadRequest request, DownloadHandler onEvent, Token owner) {
  auto t = std::make_unique<Impl::Transfer>();
  t->kind = Kind::Download;
  t->onDownload = std::move(onEvent);
  t->owner = owner;
  t->label = "http download " + urlForLog(request.url);
  t->directory = std::move(request.directory);
  t->fileName = std::move(request.fileName);
  t->progress = request.progress;
  return impl_->add(std::move(t), request.url, request.headers, HttpMethod::Get, request.timeoutMs);
}

bool CurlHttpClient::cancel(RequestId id) {
  return impl_->cancel(id);
}

std::size_t CurlHttpClient::inFlight() const {
  // Includes finished and refused requests whose final event has not been delivered yet.
  return impl_->transfers.size() + impl_->awaiting.size();
}

void CurlHttpClient::poll() {
  impl_->poll();
}

std::size_t CurlHttpClient::wait(TimeMs maxMs) {
  return impl_->wait(maxMs);
}

}  // namespace engine
