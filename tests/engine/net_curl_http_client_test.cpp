/*
 * Runs the curl client against a local test server and checks what the callbacks receive and what
 * ends up on disk. Transfers move forward when wait() is called; the fixture's client has frame
 * polling turned off, so each test decides when that happens. drain() repeats wait() until nothing
 * is in flight, and the fetch helpers start one transfer, drain it and return what was delivered.
 * Each test works in a fresh temporary folder, so leftover files can be detected by listing it.
 */
#include "engine/net/curl_http_client.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/net_test_server.h"

namespace engine {
namespace {

namespace fs = std::filesystem;

// Opened as binary so that bytes compare exactly. A file that cannot be opened reads as an empty
// string.
std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Lists everything in the folder, so a leftover partial file shows up as well as the final one.
// Directory order is unspecified, which is harmless while tests expect one name at most.
std::vector<std::string> filesIn(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir))
    names.push_back(entry.path().filename());
  return names;
}

// Repeats a to z, so lost or swapped pieces change the content. A 32 KiB piece is 26 * 1260 + 8
// bytes long, so each piece starts eight letters further on than the one before.
std::string bigBody(std::size_t size) {
  std::string body(size, '\0');
  for (std::size_t i = 0; i < size; ++i)
    body[i] = static_cast<char>('a' + i % 26);
  return body;
}

struct CurlFixture : ::testing::Test {
  void SetUp() override {
    // mkdtemp replaces the X characters in place and creates the folder, so it needs a writable
    // buffer, and afterwards the pattern holds the real name.
    std::string pattern = (fs::temp_directory_path() / "net-test-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir = pattern;
  }
  // Runs after a failed assertion in the test body too, so failures leave no folders behind.
  void TearDown() override { fs::remove_all(dir); }

  // Waits in real time until nothing is in flight.
  void drain() {
    // Real time is needed here because the network does not follow the virtual clock.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (client.wait(20) > 0) {
      // A failed ASSERT leaves drain() only; the calling helper or test carries on with whatever
      // it has collected.
      ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "transfers never finished";
    }
  }

  // Starts one request and returns its answer. The callback may refer to locals because drain()
  // runs before they go out of scope, and the call count catches a missing answer as well as a
  // repeated one.
  HttpResponse fetch(HttpRequest request) {
    HttpResponse got;
    int calls = 0;
    client.request(std::move(request), [&](const HttpResponse& r) {
      got = r;
      ++calls;
    });
    drain();
    EXPECT_EQ(calls, 1);
    return got;
  }

  // Returns the events in the order they were delivered. Progress reports are switched on, so a
  // successful download can have events between the first and the last.
  std::vector<DownloadEvent> fetchFile(const std::string& url, TimeMs timeoutMs = 2000) {
    std::vector<DownloadEvent> events;
    client.download(
        DownloadRequest{url, dir.string(), "picture.png", {}, timeoutMs, ProgressReports::On},
        [&](const DownloadEvent& e) { events.push_back(e); });
    drain();
    return events;
  }

  // Declaration order matters: the loop uses the clock and the client uses the loop. Members are
  // destroyed in reverse, so the client goes before the server, the loop and the clock.
  VirtualClock clock;
  EventLoop loop{clock};
  test::NetTestServer server;
  CurlHttpClient client{
      loop, CurlHttpClientOptions{.defaultTimeoutMs = 2000, .pollOnFrames = PollOnFrames::No}};
  fs::path dir;
};

TEST_F(CurlFixture, GetDeliversStatusAndBodyLaterOnTheEventThread) {
  server.route("/v1/version", test::Route{.status = 200, .body = "42"});
  bool answered = false;
  HttpResponse got;
  client.request(
      HttpRequest{HttpMethod::Get, server.url("/v1/version?x=1"), {{"X-Trace", "abc"}}, "", 1000},
      [&](const HttpResponse& r) {
        answered = true;
        got = r;
      });
  // The callback must not run inside request(), so a caller can finish its own setup first. The
  // answer arrives during drain().
  EXPECT_FALSE(answered);
  EXPECT_EQ(client.inFlight(), 1u);
  drain();
  ASSERT_TRUE(answered);
  EXPECT_FALSE(got.isError);
  EXPECT_EQ(got.status, 200);
  EXPECT_EQ(got.body, "42");
  const auto received = server.received();
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].method, "GET");
  // The route was registered by path alone, yet the server sees the full target with its query.
  EXPECT_EQ(received[0].target, "/v1/version?x=1");
  EXPECT_EQ(received[0].header("X-Trace"), "abc");
}

// An answer with status 500 is still an answer: isError stays false, and the body is kept for the
// caller to read. The flag is for requests that got no usable response.
TEST_F(CurlFixture, PostSendsHeadersAndBodyAndServerStatusIsNoError) {
  server.route("/v1/user/loginuser", test::Route{.status = 500, .body = R"({"error":true})"});
  const HttpResponse got = fetch(HttpRequest{HttpMethod::Post,
                                             server.url("/v1/user/loginuser"),
                                             {{"Content-Type", "application/json"}},
                                             R"({"device":"abc"})",
                                             0});
  EXPECT_FALSE(got.isError);
  EXPECT_EQ(got.status, 500);
  EXPECT_EQ(got.body, R"({"error":true})");
  const auto received = server.received();
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].method, "POST");
  EXPECT_EQ(received[0].header("Content-Type"), "application/json");
  EXPECT_EQ(received[0].body, R"({"device":"abc"})");
}

// Covers requests that fail on the network and requests that are unacceptable from the start. Both
// kinds report through the callback, exactly once, with an empty body.
TEST_F(CurlFixture, FailuresSetTheErrorFlag) {
  server.route("/hang", test::Route{.behaviour = test::Behaviour::Hang});
  const std::string refused =
      "http://127.0.0.1:" + std::to_string(test::NetTestServer::refusedPort()) + "/v1/version";
  struct Case {
    const char* name;
    HttpRequest request;
    const char* messagePart;
  };
  // The header value with "\r\n" would put a second header, "C: d", on the wire, so it must be
  // refused. Only part of each message is compared, which leaves the rest of the wording free.
  const std::vector<Case> cases = {
      {"connection refused", {HttpMethod::Get, refused, {}, "", 1000}, "connect"},
      {"server never answers", {HttpMethod::Get, server.url("/hang"), {}, "", 300}, "timed out"},
      {"POST to a silent server",
       {HttpMethod::Post, server.url("/hang"), {}, "{}", 300},
       "timed out"},
      {"header with a line break",
       {HttpMethod::Get, server.url("/x"), {{"A", "b\r\nC: d"}}, "", 0},
       "header"},
      {"scheme other than http", {HttpMethod::Get, "file:///etc/hostname", {}, "", 0}, "file"},
      {"empty URL", {HttpMethod::Get, "", {}, "", 0}, "URL"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const HttpResponse got = fetch(c.request);
    EXPECT_TRUE(got.isError);
    EXPECT_NE(got.errorMessage.find(c.messagePart), std::string::npos) << got.errorMessage;
    EXPECT_TRUE(got.body.empty());
  }
}

// The smaller of the two limits applies, and a request limit of 0 adds none. The body is 65536
// bytes: a limit of 65536 passes, 65535 fails, and a request asking for 1048576 still fails on the
// client that allows 32768.
TEST_F(CurlFixture, ARequestsBodyLimitFailsALargerBodyButNeverRaisesTheClients) {
  server.route("/list", test::Route{.body = bigBody(64 * 1024)});
  CurlHttpClient small{loop, CurlHttpClientOptions{.defaultTimeoutMs = 2000,
                                                   .maxBodyBytes = 32 * 1024,
                                                   .pollOnFrames = PollOnFrames::No}};
  const struct {
    const char* name;
    CurlHttpClient* client;
    std::size_t limit;
    bool fails;
  } cases[] = {
      {"no limit of its own", &client, 0, false},
      {"a limit it fits", &client, 64 * 1024, false},
      {"a limit one byte short", &client, 64 * 1024 - 1, true},
      {"a limit above the client's", &small, 1 << 20, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HttpResponse got;
    HttpRequest request{HttpMethod::Get, server.url("/list")};
    request.maxBodyBytes = c.limit;
    c.client->request(request, [&](const HttpResponse& r) { got = r; });
    // drain() serves the fixture's client only, so this loop repeats its logic for whichever
    // client the case uses.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (c.client->wait(20) > 0)
      ASSERT_LT(std::chrono::steady_clock::now(), deadline);
    EXPECT_EQ(got.isError, c.fails);
    // A body over the limit is dropped whole; the caller gets an error and not a shortened body.
    if (c.fails) {
      EXPECT_EQ(got.errorMessage, "response body too large");
      EXPECT_TRUE(got.body.empty());
    } else {
      EXPECT_EQ(got.body.size(), 64u * 1024);
    }
  }
}

TEST_F(CurlFixture, DownloadReportsPhasesAndSavesTheWholeFile) {
  const std::string body = bigBody(256 * 1024);
  // 256 KiB in pieces of 32 KiB makes eight pieces with a pause between them, which gives the
  // client time to report progress before the end.
  server.route("/img/a.png", test::Route{.behaviour = test::Behaviour::Slow,
                                         .body = body,
                                         .chunkBytes = 32 * 1024,
                                         .chunkDelayMs = 10});
  const auto events = fetchFile(server.url("/img/a.png?User=abc"));
  // The minimum is Began, one Progress and Ended. The number of Progress events depends on timing,
  // so it is not fixed.
  ASSERT_GE(events.size(), 3u);
  EXPECT_EQ(events.front().phase, DownloadPhase::Began);
  EXPECT_EQ(events.back().phase, DownloadPhase::Ended);
  EXPECT_FALSE(events.back().isError) << events.back().errorMessage;
  EXPECT_EQ(events.back().fileName, "picture.png");
  EXPECT_EQ(events.back().directory, dir.string());
  EXPECT_EQ(events.back().bytesTransferred, static_cast<std::int64_t>(body.size()));
  // Starting at -1 lets a first report of zero bytes pass, while later reports must grow strictly.
  // The loop skips the first and last events, which have phases of their own.
  std::int64_t last = -1;
  for (std::size_t i = 1; i + 1 < events.size(); ++i) {
    EXPECT_EQ(events[i].phase, DownloadPhase::Progress);
    EXPECT_GT(events[i].bytesTransferred, last);
    EXPECT_EQ(events[i].bytesEstimated, static_cast<std::int64_t>(body.size()));
    last = events[i].bytesTransferred;
  }
  EXPECT_EQ(readFile(dir / "picture.png"), body);
  // The folder must hold the final name alone, with no temporary file next to it.
  EXPECT_EQ(filesIn(dir), std::vector<std::string>{"picture.png"});
}

// Three ways to fail: the connection drops after 40,000 of 100,000 bytes, the server stays silent
// past 300 ms, or it answers 404. Unlike a plain request, a download treats the 404 as an error,
// so the error page is not saved as a picture.
TEST_F(CurlFixture, FailedDownloadLeavesNoFile) {
  server.route("/drop", test::Route{.behaviour = test::Behaviour::DropMidBody,
                                    .body = bigBody(100'000),
                                    .dropAfterBytes = 40'000});
  server.route("/hang", test::Route{.behaviour = test::Behaviour::Hang});
  server.route("/missing", test::Route{.status = 404, .body = "no such picture"});
  for (const char* path : {"/drop", "/hang", "/missing"}) {
    SCOPED_TRACE(path);
    const auto events = fetchFile(server.url(path), 300);
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().phase, DownloadPhase::Ended);
    EXPECT_TRUE(events.back().isError);
    EXPECT_TRUE(filesIn(dir).empty());
  }
}

// "../escape.png" would land in the parent folder, and the other two names do not name a file. The
// refusal comes as a single error event before any contact, which is why the server has received
// nothing.
TEST_F(CurlFixture, DownloadOutsideItsFolderIsRefused) {
  server.route("/a", test::Route{.body = "x"});
  for (const char* name : {"../escape.png", "", ".."}) {
    SCOPED_TRACE(name);
    std::vector<DownloadEvent> events;
    client.download(DownloadRequest{server.url("/a"), dir.string(), name},
                    [&](const DownloadEvent& e) { events.push_back(e); });
    drain();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_TRUE(events[0].isError);
  }
  EXPECT_FALSE(fs::exists(dir.parent_path() / "escape.png"));
  EXPECT_TRUE(server.received().empty());
}

TEST_F(CurlFixture, CancelledTransfersDeliverNothingAndLeaveNoFile) {
  server.route("/hang", test::Route{.behaviour = test::Behaviour::Hang});
  server.route("/slow", test::Route{.behaviour = test::Behaviour::Slow,
                                    .body = bigBody(64 * 1024),
                                    .chunkBytes = 4096,
                                    .chunkDelayMs = 20});
  int calls = 0;
  const RequestId hanging =
      client.request(HttpRequest{HttpMethod::Get, server.url("/hang"), {}, "", 300},
                     [&](const HttpResponse&) { ++calls; });
  // Cancelled from its own "began" handler, half way through the body.
  RequestId slow = 0;
  // The handler reads the id by reference, and it is assigned when download() returns. This works
  // because Began is delivered later and not inside the call; otherwise the handler would cancel
  // id 0.
  slow = client.download(DownloadRequest{server.url("/slow"), dir.string(), "v1.png"},
                         [&](const DownloadEvent& e) {
                           ++calls;
                           EXPECT_EQ(e.phase, DownloadPhase::Began);
                           EXPECT_TRUE(client.cancel(slow));
                         });
  // The first cancel finds the request and the second does not, so the result tells whether there
  // was anything left to stop. The 300 ms timeout must not produce a late error either.
  EXPECT_TRUE(client.cancel(hanging));
  EXPECT_FALSE(client.cancel(hanging));
  drain();
  EXPECT_EQ(calls, 1);  // the "began" only
  EXPECT_EQ(client.inFlight(), 0u);
  EXPECT_TRUE(filesIn(dir).empty());
}

TEST_F(CurlFixture, CallbacksOfAGoneOwnerNeverRun) {
  // Eight pieces, 10 ms apart, keep both transfers running well past the 5 ms wait below, so the
  // owner goes away in the middle of them.
  server.route("/slow", test::Route{.behaviour = test::Behaviour::Slow,
                                    .body = bigBody(8192),
                                    .chunkBytes = 1024,
                                    .chunkDelayMs = 10});
  struct Owner {
    Lifetime life;
    int calls = 0;
  };
  auto owner = std::make_unique<Owner>();
  // The callbacks hold a bare pointer, so the token alone keeps them from writing to the owner
  // after it is destroyed.
  Owner* raw = owner.get();
  client.request(
      HttpRequest{HttpMethod::Get, server.url("/slow")},
      [raw](const HttpResponse&) { ++raw->calls; }, owner->life.token());
  client.download(
      DownloadRequest{server.url("/slow"), dir.string(), "v2.png"},
      [raw](const DownloadEvent&) { ++raw->calls; }, owner->life.token());
  client.wait(5);
  owner.reset();
  drain();  // under ASan a late callback would touch freed memory
  // Orphaned transfers must also finish or stop and clean up, leaving neither a count in flight
  // nor a partial file.
  EXPECT_EQ(client.inFlight(), 0u);
  EXPECT_TRUE(filesIn(dir).empty());
}

TEST_F(CurlFixture, PollsItselfOnFrames) {
  server.route("/a", test::Route{.body = "framed"});
  // Built with default options, under which the client is driven by loop frames. No wait() is
  // called here.
  CurlHttpClient framed(loop);
  std::string body;
  framed.request(HttpRequest{HttpMethod::Get, server.url("/a")},
                 [&](const HttpResponse& r) { body = r.body; });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // If the deadline passes, the loop just ends and the comparison of the body reports the failure.
  // The short sleep gives the server real time to answer between frames.
  while (framed.inFlight() > 0 && std::chrono::steady_clock::now() < deadline) {
    loop.frame();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_EQ(body, "framed");
}

}  // namespace
}  // namespace engine
