/*
 * Drives a small app with flows while its HTTP requests go to a server on the same machine, to
 * check that real network answers fit into a run on virtual time. Each test sets a route on the
 * server, builds a GreetingApp on the headless host and hands YAML to run. The results are read
 * from the returned failure, the server's list of received requests, the client's count of open
 * ones and the files written to out.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "engine/display/rect.h"
#include "engine/display/text.h"
#include "engine/host/app_probe.h"
#include "engine/runner/flow.h"
#include "engine/runner/flow_runner.h"
#include "engine/runner/headless_host.h"
#include "support/net_test_server.h"

namespace engine {
namespace {

// A screen whose button asks the server for a greeting and shows the answer.
struct GreetingApp : AppProbe {
  explicit GreetingApp(Host& host, std::string url) : host_(host), url_(std::move(url)) {
    Group& layer = host.stage().sceneLayer();
    auto* bg = layer.add<Rect>(320, 480, Color{0.9, 0.9, 0.9, 1});
    bg->setAnchor(0, 0);
    auto* button = layer.add<Text>("載入");
    button->setPosition(160, 100);
    button->setTouchListener([this](TouchEvent& ev) {
      // Only the end of a touch loads, so one tap sends one request.
      if (ev.phase == TouchPhase::Ended) load();
      return true;
    });
  }
  void load() {
    // The callback uses this, and the token ties it to lifetime_. In the hanging test the app is
    // destroyed while its request is open and the host lives on.
    host_.http().request(
        HttpRequest{HttpMethod::Get, url_, {}, {}, 10'000},
        [this](const HttpResponse& r) {
          // An answer adds a new Text and leaves earlier ones in place, so a failure text stays on
          // screen after a later success.
          auto* t = host_.stage().sceneLayer().add<Text>(r.isError ? "失敗" : r.body);
          t->setPosition(160, 200);
        },
        lifetime_.token());
  }
  std::string sceneName() const override { return "greeting"; }
  std::string overlayName() const override { return ""; }
  std::vector<std::string> history() const override { return {"greeting"}; }
  NativeUi* nativeUi() const override { return nullptr; }

  Host& host_;
  std::string url_;
  Lifetime lifetime_;
};

struct EndToEnd : ::testing::Test {
  test::NetTestServer server;
  // The test's name is part of the folder, so tests do not overwrite each other's files.
  std::string out = ::testing::TempDir() + "runner-e2e-" +
                    ::testing::UnitTest::GetInstance()->current_test_info()->name();
  // Declared after server, so the host and its client are destroyed while the server still exists.
  HeadlessHost headless{[this] {
    DesktopHostSetup setup;
    setup.resourceRoot = QINGHE_SOURCE_DIR;
    setup.temp = std::make_unique<TempDirectory>(TempDirectory::forRun("qinghe-e2e"));
    return setup;
  }()};

  // A file left by an earlier run could otherwise pass for this run's screenshot or tree.
  void SetUp() override { std::filesystem::remove_all(out); }

  std::optional<FlowFailure> run(GreetingApp& app, const std::string& yaml, TimeMs waitMs = 5000) {
    FlowRunner runner(headless.host(), headless.text(), headless.clock(), &app,
                      &headless.location(), &headless.network(), FlowRunnerOptions{out, 1, waitMs});
    const auto flow = parseFlow(yaml);
    // ASSERT cannot be used in a function that returns a value, so after a parse error the steps
    // that were read still run.
    EXPECT_TRUE(flow.ok()) << flow.error;
    return runner.run(flow.steps);
  }
};

// Width and height from a PNG file's header; zero when it is not a PNG.
std::pair<int, int> pngSize(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  unsigned char h[24] = {};
  in.read(reinterpret_cast<char*>(h), sizeof h);
  // A file shorter than 24 bytes leaves the stream in a failed state and gives zeros as well.
  if (!in || h[0] != 0x89 || h[1] != 'P' || h[2] != 'N' || h[3] != 'G') return {0, 0};
  // PNG stores numbers high byte first: 00 00 01 40 is 256 + 64 = 320.
  const auto be = [&](int i) {
    return (h[i] << 24) | (h[i + 1] << 16) | (h[i + 2] << 8) | h[i + 3];
  };
  return {be(16), be(20)};
}

TEST_F(EndToEnd, AnAnswerFromALocalServerArrivesWithinTheNextFrame) {
  server.route("/hello", test::Route{test::Behaviour::Reply, 200, "你好,世界"});
  GreetingApp app(headless.host(), server.url("/hello"));
  // Until the clock moves, the answer must not show. The wait of 17 ms is about one frame at 60
  // per second, and the runner gives the server real time to answer within it.
  const auto failure = run(app, R"(
- tapOn: 載入
- assertNotVisible: 你好
- wait: 17
- assertVisible: 你好,世界
- takeScreenshot: greeting
- dumpTree: greeting
)");
  // The message is evaluated only when the check fails, which is when failure holds a value.
  EXPECT_FALSE(failure) << failure->step << ": " << failure->message;
  EXPECT_EQ(server.received().size(), 1u);
  EXPECT_EQ(pngSize(out + "/greeting.png"), (std::pair<int, int>{320, 480}));
  std::ifstream in(out + "/greeting.json");
  const auto tree = nlohmann::json::parse(in);
  EXPECT_EQ(tree["scene"], "greeting");
  EXPECT_EQ(tree["history"], nlohmann::json::array({"greeting"}));
  bool found = false;
  for (const auto& t : tree["texts"]) {
    if (t["text"] != "你好,世界") continue;
    found = true;
    EXPECT_GT(t["width"].get<double>(), 0);
    // The tree gives the top edge, and the text was placed by its centre, so y plus half the
    // height is 200 again.
    EXPECT_NEAR(t["y"].get<double>() + t["height"].get<double>() / 2, 200, 0.5);
  }
  EXPECT_TRUE(found) << tree.dump(2);
  EXPECT_EQ(tree["fields"], nlohmann::json::array());
}

TEST_F(EndToEnd, TheNetworkStepFailsOrHoldsRequestsBeforeTheyReachTheServer) {
  server.route("/hello", test::Route{test::Behaviour::Reply, 200, "你好,世界"});
  GreetingApp app(headless.host(), server.url("/hello"));
  // The request made while off fails without being sent. The one made on hold stays open through a
  // full virtual second and goes out once the network is on, so the server sees one request.
  const auto failure = run(app, R"(
- network: off
- tapOn: 載入
- wait: 17
- assertVisible: 失敗
- network: hold
- tapOn: 載入
- wait: 1000
- assertNotVisible: 你好
- network: on
- wait: 17
- assertVisible: 你好,世界
)");
  EXPECT_FALSE(failure) << failure->step << ": " << failure->message;
  EXPECT_EQ(server.received().size(), 1u) << "only the request sent when on again";
}

TEST_F(EndToEnd, ARequestLeftUnansweredIsWaitedForOnceAndLeftRunning) {
  server.route("/hang", test::Route{test::Behaviour::Hang});
  GreetingApp app(headless.host(), server.url("/hang"));
  const auto start = std::chrono::steady_clock::now();
  // The last argument allows 300 ms of real waiting. 500 virtual ms are about 30 frames, so
  // waiting at each would take about 9 seconds, well over the limit of 3 checked below.
  const auto failure = run(app, "- tapOn: 載入\n- wait: 500\n- assertNotVisible: 失敗\n", 300);
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_FALSE(failure) << failure->message;
  EXPECT_EQ(headless.host().http().inFlight(), 1u);
  EXPECT_LT(took, std::chrono::seconds(3)) << "the runner waited at every frame";
}

}  // namespace
}  // namespace engine
