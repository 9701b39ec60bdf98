#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

#include "engine/core/clock.h"
#include "engine/core/event_loop.h"
#include "engine/net/scripted_transport.h"
#include "engine/net/switchable_http_client.h"

namespace engine {
namespace {

struct SwitchableFixture : ::testing::Test {
  VirtualClock clock;
  EventLoop loop{clock};
  ScriptedTransport* inner = nullptr;
  std::unique_ptr<SwitchableHttpClient> client = [this] {
    auto transport = std::make_unique<ScriptedTransport>(loop);
    inner = transport.get();
    return std::make_unique<SwitchableHttpClient>(loop, std::move(transport));
  }();
  std::vector<HttpResponse> answers;

  RequestId get(const std::string& url, Token owner = {}) {
    return client->request(
        HttpRequest{HttpMethod::Get, url}, [this](const HttpResponse& r) { answers.push_back(r); },
        owner);
  }
};

TEST_F(SwitchableFixture, OnlineRequestsReachTheInnerClient) {
  inner->succeed("/types", "[]");
  get("http://backend/types");
  loop.pump();
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_FALSE(answers[0].isError);
  EXPECT_EQ(answers[0].body, "[]");
  EXPECT_EQ(inner->requests().size(), 1u);
}

TEST_F(SwitchableFixture, OfflineRequestsFailAtTheNextPumpAndNeverReachTheInnerClient) {
  inner->succeed("/types", "[]");
  client->setOnline(false);
  get("http://backend/types");
  EXPECT_TRUE(answers.empty()) << "never from inside the call";
  loop.pump();
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_TRUE(answers[0].isError);
  EXPECT_EQ(answers[0].errorMessage, "network is off");
  EXPECT_TRUE(inner->requests().empty());
  EXPECT_EQ(client->inFlight(), 0u);

  client->setOnline(true);
  get("http://backend/types");
  loop.pump();
  ASSERT_EQ(answers.size(), 2u);
  EXPECT_FALSE(answers[1].isError) << "on again, requests go out";
}

TEST_F(SwitchableFixture, ARequestStartedOnlineKeepsItsAnswerWhenSwitchedOff) {
  inner->succeed("/types", "[]", AnswerOptions{100});
  get("http://backend/types");
  client->setOnline(false);
  loop.advance(clock, 100);
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_FALSE(answers[0].isError);
}

TEST_F(SwitchableFixture, ACancelledOrOwnerlessFailureDeliversNothing) {
  client->setOnline(false);
  const RequestId id = get("http://backend/a");
  auto owner = std::make_unique<Lifetime>();
  get("http://backend/b", owner->token());
  EXPECT_GT(id, SwitchableHttpClient::kOfflineIds);
  EXPECT_TRUE(client->cancel(id));
  EXPECT_FALSE(client->cancel(id)) << "no longer pending";
  owner.reset();
  loop.pump();
  EXPECT_TRUE(answers.empty());
}

TEST_F(SwitchableFixture, AnOfflineDownloadEndsOnceWithAnError) {
  client->setOnline(false);
  std::vector<DownloadEvent> events;
  client->download(DownloadRequest{"http://backend/image/a.jpg", "/tmp", "va.jpg"},
                   [&](const DownloadEvent& e) { events.push_back(e); });
  loop.pump();
  loop.pump();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].phase, DownloadPhase::Ended);
  EXPECT_TRUE(events[0].isError);
  EXPECT_EQ(events[0].fileName, "va.jpg");
  EXPECT_TRUE(inner->requests().empty());
}

}  // namespace
}  // namespace engine
