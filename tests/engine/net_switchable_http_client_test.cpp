/*
 * Checks how a client wrapped around another transport treats requests in its three states: passed
 * on, failed, or kept back. The fixture scripts answers on the inner transport, sends GETs through
 * the wrapper, and moves a virtual clock by pumping or advancing the loop. Callbacks append to one
 * shared vector, so a test can compare what reached the inner transport with what came back to the
 * caller. No answer is delivered until the loop runs.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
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
  // This initializer also writes inner, so inner must be declared above client: declared below,
  // its own nullptr initializer would run later and wipe the pointer. The client owns the
  // transport; inner only borrows it.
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

TEST_F(SwitchableFixture, OnRequestsReachTheInnerClient) {
  inner->succeed("/types", "[]");
  get("http://backend/types");
  loop.pump();
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_FALSE(answers[0].isError);
  EXPECT_EQ(answers[0].body, "[]");
  EXPECT_EQ(inner->requests().size(), 1u);
}

TEST_F(SwitchableFixture, OffRequestsFailAtTheNextPumpAndNeverReachTheInnerClient) {
  inner->succeed("/types", "[]");
  client->setState(NetworkState::Off);
  get("http://backend/types");
  EXPECT_TRUE(answers.empty()) << "never from inside the call";
  loop.pump();
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_TRUE(answers[0].isError);
  EXPECT_EQ(answers[0].errorMessage, "network is off");
  EXPECT_TRUE(inner->requests().empty());

  // The scripted answer is still there, because the failed request never got as far as the inner
  // transport.
  client->setState(NetworkState::On);
  get("http://backend/types");
  loop.pump();
  ASSERT_EQ(answers.size(), 2u);
  EXPECT_FALSE(answers[1].isError) << "on again, requests go out";
}

TEST_F(SwitchableFixture, HeldRequestsWaitUntilOnSendsThemOrOffFailsThem) {
  inner->succeed("/a", "A");
  client->setState(NetworkState::Hold);
  get("http://backend/a");
  get("http://backend/b");
  loop.advance(clock, 1000);
  EXPECT_TRUE(answers.empty());
  EXPECT_TRUE(inner->requests().empty());
  EXPECT_EQ(client->held(), 2u);
  EXPECT_EQ(client->inFlight(), 0u) << "a held request keeps no runner waiting";

  // The answer for /b is scripted while its request is already held. That works because the
  // request meets the script only when On sends it.
  inner->succeed("/b", "B");
  client->setState(NetworkState::On);
  loop.pump();
  ASSERT_EQ(answers.size(), 2u);
  EXPECT_EQ(answers[0].body, "A");
  EXPECT_EQ(answers[1].body, "B");

  client->setState(NetworkState::Hold);
  get("http://backend/c");
  client->setState(NetworkState::Off);
  loop.pump();
  ASSERT_EQ(answers.size(), 3u);
  EXPECT_TRUE(answers[2].isError);
  // The two are /a and /b; /c was failed while held and never passed on.
  EXPECT_EQ(inner->requests().size(), 2u);
}

TEST_F(SwitchableFixture, ARequestSentKeepsItsAnswerWhateverTheStateBecomes) {
  inner->succeed("/types", "[]", AnswerOptions{100});
  get("http://backend/types");
  // The answer is due at 100 ms, so the switch falls between sending and answering.
  client->setState(NetworkState::Off);
  loop.advance(clock, 100);
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_FALSE(answers[0].isError);
}

struct CancelCase {
  const char* name;
  NetworkState state;
};

class SwitchableCancel : public SwitchableFixture,
                         public ::testing::WithParamInterface<CancelCase> {};

TEST_P(SwitchableCancel, ACancelledOrOwnerlessTransferDeliversNothing) {
  // Repeat::Always lets both requests match, so silence cannot come from a used-up script.
  inner->succeed("/a", "A", AnswerOptions{100, Repeat::Always});
  client->setState(GetParam().state);
  const RequestId id = get("http://backend/a");
  auto owner = std::make_unique<Lifetime>();
  get("http://backend/a", owner->token());
  // Cancelling comes before the loop runs, so even the failure due in the Off case is still
  // pending.
  EXPECT_TRUE(client->cancel(id));
  EXPECT_FALSE(client->cancel(id)) << "no longer pending";
  owner.reset();
  client->setState(NetworkState::On);
  // 200 ms is well past the 100 ms answer delay, and On would by now have sent anything still
  // held.
  loop.advance(clock, 200);
  EXPECT_TRUE(answers.empty());
}

INSTANTIATE_TEST_SUITE_P(States, SwitchableCancel,
                         ::testing::Values(CancelCase{"On", NetworkState::On},
                                           CancelCase{"Off", NetworkState::Off},
                                           CancelCase{"Hold", NetworkState::Hold}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SwitchableFixture, AnOffDownloadEndsOnceWithAnError) {
  client->setState(NetworkState::Off);
  std::vector<DownloadEvent> events;
  client->download(DownloadRequest{"http://backend/image/a.jpg", "/tmp", "va.jpg"},
                   [&](const DownloadEvent& e) { events.push_back(e); });
  // The second pump would deliver a repeated end event if there were one.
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
