/*
 * Checks a transport that answers requests from a script instead of a network. Answers are queued
 * under a URL pattern, a matching request takes one, and its callback runs later from the event
 * loop after any delay in virtual time. Requests are recorded as they are made, so tests can
 * inspect them afterwards. Downloads use the same script, but the answer's body is written to a
 * real file, which is why those tests add a temporary folder.
 */
#include "engine/net/scripted_transport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace engine {
namespace {

namespace fs = std::filesystem;

HttpRequest get(std::string url) {
  HttpRequest r;
  r.url = std::move(url);
  return r;
}

struct ScriptedFixture : ::testing::Test {
  // Starts a GET and appends its answer's body (or "error: <message>") to answers.
  RequestId send(const std::string& url, Token owner = {}) {
    // Errors and bodies go into the same list, so one comparison covers both the results and the
    // order in which they arrived.
    return transport.request(
        get(url),
        [this](const HttpResponse& r) {
          answers.push_back(r.isError ? "error: " + r.errorMessage : r.body);
        },
        owner);
  }

  VirtualClock clock;
  EventLoop loop{clock};
  ScriptedTransport transport{loop};
  std::vector<std::string> answers;
};

TEST_F(ScriptedFixture, AnswersArriveAtTheNextPumpNeverInsideTheCall) {
  transport.succeed("/version", "42");
  send("http://h/v1/version");
  EXPECT_TRUE(answers.empty());
  // The waiting answer counts as pending, while inFlight() stays 0 because no real transfer is
  // running.
  EXPECT_EQ(transport.pending(), 1u);
  EXPECT_EQ(transport.inFlight(), 0u);
  loop.pump();
  EXPECT_EQ(answers, std::vector<std::string>{"42"});
  EXPECT_EQ(transport.pending(), 0u);
}

// A plain pattern matches anywhere in the URL, and an answer is used up by one request unless it
// repeats. So two "type" answers serve two requests and the third gets an error. The regex wants
// digits up to the end, which accepts User=17 and rejects User=abc.
TEST_F(ScriptedFixture, PatternsAreTriedInOrderAndAnswersOfOnePatternAreUsedInOrder) {
  transport.succeed("type", "types 1");
  transport.succeed("type", "types 2");
  transport.answer(R"(city\?User=\d+$)", HttpResponse{false, 200, "cities", {}},
                   AnswerOptions{.match = UrlMatch::Regex});
  transport.succeed("count", "counts", AnswerOptions{.repeat = Repeat::Always});
  send("http://h/v1/type");
  send("http://h/v1/type");
  send("http://h/v1/type");
  send("http://h/v1/city?User=17");
  send("http://h/v1/city?User=abc");
  send("http://h/v1/count");
  send("http://h/v1/count");
  loop.pump();
  EXPECT_EQ(answers,
            (std::vector<std::string>{
                "types 1", "types 2", "error: no scripted answer for http://h/v1/type", "cities",
                "error: no scripted answer for http://h/v1/city?User=abc", "counts", "counts"}));
}

// The slow request is sent first but answered last. Nothing has arrived at 99 ms, the failure
// comes at exactly 100, nothing new by 299, and the late answer at 300.
TEST_F(ScriptedFixture, DelaysRunInVirtualTime) {
  transport.succeed("/slow", "late", AnswerOptions{.delayMs = 300});
  transport.fail("/down", "timed out", AnswerOptions{.delayMs = 100});
  send("http://h/slow");
  send("http://h/down");
  loop.advance(clock, 99);
  EXPECT_TRUE(answers.empty());
  loop.advance(clock, 1);
  EXPECT_EQ(answers, std::vector<std::string>{"error: timed out"});
  loop.advance(clock, 199);
  EXPECT_EQ(answers.size(), 1u);
  loop.advance(clock, 1);
  EXPECT_EQ(answers, (std::vector<std::string>{"error: timed out", "late"}));
}

TEST_F(ScriptedFixture, HeldRequestTakesAnAnswerQueuedLater) {
  // With Unmatched::Hold a request without an answer waits instead of failing, as it does with the
  // fixture's transport.
  ScriptedTransport holding(loop, Unmatched::Hold);
  std::string got;
  holding.request(get("http://h/v1/city"), [&](const HttpResponse& r) { got = r.body; });
  loop.advance(clock, 1000);
  EXPECT_EQ(got, "");
  EXPECT_EQ(holding.pending(), 1u);
  // The delay counts from the moment the answer is queued. The request is already 1000 ms old, yet
  // it is answered 50 ms from here.
  holding.succeed("city", "areas", AnswerOptions{.delayMs = 50});
  loop.advance(clock, 50);
  EXPECT_EQ(got, "areas");
}

TEST_F(ScriptedFixture, RecordsEveryRequest) {
  transport.succeed("", "{}", AnswerOptions{.repeat = Repeat::Always});
  HttpRequest post;
  post.method = HttpMethod::Post;
  post.url = "http://h/v1/user/loginuser";
  post.headers = {{"Content-Type", "application/json"}};
  post.body = R"({"device":"abc"})";
  transport.request(post, [](const HttpResponse&) {});
  HttpRequest withTimeout = get("http://h/v1/version");
  withTimeout.timeoutMs = 20000;
  transport.request(withTimeout, [](const HttpResponse&) {});
  transport.download(DownloadRequest{.url = "http://h/img/a",
                                     .directory = "/nowhere",
                                     .fileName = "va",
                                     .progress = ProgressReports::On},
                     [](const DownloadEvent&) {});

  const auto& log = transport.requests();
  // The loop has not run at all in this test, so requests are logged when they are made and not
  // when they are answered. Downloads share the log and are marked by isDownload.
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[0].method, HttpMethod::Post);
  EXPECT_EQ(log[0].url, "http://h/v1/user/loginuser");
  // Header names are compared without regard to case, as HTTP requires.
  EXPECT_EQ(headerValue(log[0].headers, "content-type"), "application/json");
  EXPECT_EQ(log[0].body, R"({"device":"abc"})");
  EXPECT_EQ(log[1].method, HttpMethod::Get);
  EXPECT_EQ(log[1].timeoutMs, 20000);
  EXPECT_TRUE(log[2].isDownload);
  EXPECT_EQ(log[2].fileName, "va");
  // The download went to /img/a, so it is left out of the two requests under /v1/.
  EXPECT_EQ(transport.requestsTo("/v1/").size(), 2u);
}

TEST_F(ScriptedFixture, ABodyOverTheRequestsLimitFailsAsTheRealClientDoes) {
  transport.succeed("", "0123456789", AnswerOptions{.repeat = Repeat::Always});
  // The body is ten bytes long: 0 sets no limit, 10 just fits and 9 fails. The error text equals
  // the curl client's, so code tested against the script sees the same failure.
  for (const std::size_t limit : {std::size_t{0}, std::size_t{10}, std::size_t{9}}) {
    HttpRequest r = get("http://h/v1/list");
    r.maxBodyBytes = limit;
    transport.request(r, [this](const HttpResponse& got) {
      answers.push_back(got.isError ? "error: " + got.errorMessage : got.body);
    });
  }
  loop.pump();
  EXPECT_EQ(answers, (std::vector<std::string>{"0123456789", "0123456789",
                                               "error: response body too large"}));
  EXPECT_EQ(transport.requests()[2].maxBodyBytes, 9u);
}

TEST_F(ScriptedFixture, CancelledAndOrphanedRequestsDeliverNothing) {
  transport.succeed("", "x", AnswerOptions{.delayMs = 10, .repeat = Repeat::Always});
  const RequestId cancelled = send("http://h/a");
  struct Owner {
    Lifetime life;
    int calls = 0;
  };
  auto owner = std::make_unique<Owner>();
  // The callback holds a bare pointer, so the owner's token must stop it once the owner is
  // destroyed.
  Owner* raw = owner.get();
  transport.request(
      get("http://h/b"), [raw](const HttpResponse&) { ++raw->calls; }, owner->life.token());
  EXPECT_EQ(transport.pending(), 2u);
  EXPECT_TRUE(transport.cancel(cancelled));
  EXPECT_FALSE(transport.cancel(cancelled));
  owner.reset();
  // The orphaned request stops counting at once, without a step of the loop. Advancing past the 10
  // ms delay then shows that neither callback runs late.
  EXPECT_EQ(transport.pending(), 0u);
  loop.advance(clock, 100);
  EXPECT_TRUE(answers.empty());
}

struct ScriptedDownloadFixture : ScriptedFixture {
  void SetUp() override {
    // mkdtemp fills in the X characters in place and creates the folder, so the pattern becomes
    // its real name.
    std::string pattern = (fs::temp_directory_path() / "scripted-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir = pattern;
  }
  void TearDown() override { fs::remove_all(dir); }

  // The callback refers to a local list, so the answer has to arrive within the 100 ms advanced
  // here. Answers scripted for this helper must not have a longer delay.
  std::vector<DownloadEvent> fetch(const std::string& url, const std::string& name) {
    std::vector<DownloadEvent> events;
    transport.download(DownloadRequest{.url = url,
                                       .directory = dir.string(),
                                       .fileName = name,
                                       .progress = ProgressReports::On},
                       [&](const DownloadEvent& e) { events.push_back(e); });
    loop.advance(clock, 100);
    return events;
  }

  fs::path dir;
};

TEST_F(ScriptedDownloadFixture, AnswerBodyBecomesTheFile) {
  transport.succeed("/img/a", "PNG bytes");
  const auto events = fetch("http://h/img/a", "va");
  // Even a small body gives the full sequence of Began, one Progress and Ended when progress
  // reports are on. "PNG bytes" is nine characters, which is the count reported at the end.
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0].phase, DownloadPhase::Began);
  EXPECT_EQ(events[1].phase, DownloadPhase::Progress);
  EXPECT_EQ(events[2].phase, DownloadPhase::Ended);
  EXPECT_FALSE(events[2].isError);
  EXPECT_EQ(events[2].bytesTransferred, 9);
  std::ifstream in(dir / "va");
  std::stringstream s;
  s << in.rdbuf();
  EXPECT_EQ(s.str(), "PNG bytes");
}

// Covers a failed transfer, a 404 whose isError flag is false, and a good answer with a name that
// leads out of the folder. Each yields a single Ended event with the error set, without a Began
// before it.
TEST_F(ScriptedDownloadFixture, FailedAnswersSaveNothing) {
  transport.fail("/img/b");
  transport.answer("/img/c", HttpResponse{false, 404, "not found", {}});
  transport.succeed("/img/d", "bytes");
  for (const auto& [url, name] : std::vector<std::pair<std::string, std::string>>{
           {"http://h/img/b", "vb"}, {"http://h/img/c", "vc"}, {"http://h/img/d", "../vd"}}) {
    SCOPED_TRACE(url);
    const auto events = fetch(url, name);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].phase, DownloadPhase::Ended);
    EXPECT_TRUE(events[0].isError);
  }
  EXPECT_TRUE(fs::is_empty(dir));
  // "../vd" would have landed next to the temporary folder, so the parent is checked as well.
  EXPECT_FALSE(fs::exists(dir.parent_path() / "vd"));
}

}  // namespace
}  // namespace engine
