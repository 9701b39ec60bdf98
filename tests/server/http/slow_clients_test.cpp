#include <gtest/gtest.h>

#include <optional>
#include <thread>

#include "support/raw_client.h"
#include "support/test_server.h"

namespace qinghe::server::test {
namespace {

const std::string kWhole = "GET /v1/version HTTP/1.1\r\nHost: x\r\n\r\n";
const std::string kWholeThenClose =
    "GET /v1/version HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n";
const std::string kPart = "GET /v1/version HTTP/1.1\r\nHo";

using Client = RawClient;

TestServerSetup limits(std::size_t maxConnections, std::size_t perClient,
                       std::chrono::milliseconds headerTimeout) {
  return [=](ServerOptions& o, ApiContext&) {
    o.threads = 1;  // connections enter their header phase in the order they connect
    o.maxConnections = maxConnections;
    o.maxConnectionsPerClient = perClient;
    o.headerTimeout = headerTimeout;
    o.readTimeout = std::chrono::seconds(60);
  };
}

// A client that sends only part of a header is closed at the header deadline, long before the
// request deadline.
TEST(SlowClients, AHeaderThatDoesNotArriveInTimeEndsTheConnection) {
  TestServer server(smallSeed(), limits(16, 16, std::chrono::milliseconds(200)));
  Client slow(server.port());
  slow.send(kPart);
  const auto seen = slow.untilClosed();
  ASSERT_TRUE(seen.has_value()) << "still open";
  EXPECT_EQ(*seen, "");
}

// Connections from one address beyond its limit get a 503 JSON answer; other connections of the
// address are served, and once one ends a new one is served again.
TEST(SlowClients, OneAddressHoldsAtMostItsShareOfConnections) {
  TestServer server(smallSeed(), limits(16, 2, std::chrono::seconds(60)));
  auto first = std::make_unique<Client>(server.port());
  Client second(server.port());
  first->send(kWhole);
  ASSERT_TRUE(first->receive("\r\n\r\n1"));
  const std::string refused = rawExchange(server.port(), kWholeThenClose);
  EXPECT_EQ(refused.rfind("HTTP/1.1 503", 0), 0u) << refused;
  EXPECT_NE(refused.find("\"error\":true"), std::string::npos) << refused;
  second.send(kWhole);
  EXPECT_TRUE(second.receive("\r\n\r\n1"));
  first.reset();
  // The server sees the close a moment later.
  std::string again;
  for (int i = 0; i < 200 && again.rfind("HTTP/1.1 200", 0) != 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    again = rawExchange(server.port(), kWholeThenClose);
  }
  EXPECT_EQ(again.rfind("HTTP/1.1 200", 0), 0u) << again;
}

// Connections waiting for their header hold at most three quarters of the slots: each new one
// beyond that closes the one that has waited longest, so a request that arrives whole is served
// while slow clients try to hold every slot.
TEST(SlowClients, SlowHeadersLeaveRoomForRequestsThatArriveWhole) {
  TestServer server(smallSeed(), limits(4, 16, std::chrono::seconds(60)));
  std::vector<std::unique_ptr<Client>> slow;
  for (int i = 0; i < 4; ++i) {
    slow.push_back(std::make_unique<Client>(server.port()));
    slow.back()->send(kWhole);  // answered, so the connection surely waits after it
    ASSERT_TRUE(slow.back()->receive("\r\n\r\n1")) << i;
    slow.back()->send(kPart);
  }
  EXPECT_TRUE(slow[0]->untilClosed().has_value()) << "four slow connections hold every slot";
  const std::string whole = rawExchange(server.port(), kWholeThenClose);
  EXPECT_EQ(whole.rfind("HTTP/1.1 200", 0), 0u) << whole;
  EXPECT_TRUE(slow[1]->untilClosed().has_value()) << "the whole request made no room";
  slow[2]->send("st: x\r\n\r\n");
  EXPECT_TRUE(slow[2]->receive("\r\n\r\n1")) << "a slow one that finishes is served";
}

// The header of a POST whose body is `length` bytes.
std::string postHeader(std::size_t length) {
  return "POST /v1/user/loginuser HTTP/1.1\r\nHost: x\r\nContent-Length: " +
         std::to_string(length) + "\r\n\r\n";
}

TestServerSetup bodyLimits(std::size_t maxConnections, std::chrono::milliseconds bodyTimeout,
                           std::size_t minBodyRate) {
  return [=](ServerOptions& o, ApiContext&) {
    o.threads = 1;
    o.maxConnections = maxConnections;
    o.maxConnectionsPerClient = 16;
    o.headerTimeout = std::chrono::seconds(3600);
    o.readTimeout = std::chrono::seconds(3600);
    o.bodyTimeout = bodyTimeout;
    o.minBodyRate = minBodyRate;
  };
}

// A body that stops arriving is cut off once its next piece is late, long before the request's
// deadline.
TEST(SlowClients, ABodyThatStopsIsCutOffAtTheBodyTimeout) {
  TestServer server(smallSeed(), bodyLimits(16, std::chrono::milliseconds(200), 0));
  Client slow(server.port());
  slow.send(postHeader(100) + "{\"device\":");
  const auto seen = slow.untilClosed();
  ASSERT_TRUE(seen.has_value()) << "still open";
  EXPECT_EQ(*seen, "");
}

// A body whose pieces each come in time but which falls below the floor of bytes a second is
// cut off before it is through.
TEST(SlowClients, ABodyBelowTheRateFloorIsCutOff) {
  TestServer server(smallSeed(), bodyLimits(16, std::chrono::milliseconds(300), 1000));
  Client slow(server.port());
  slow.send(postHeader(400));
  int sent = 0;
  for (; sent < 400 && !slow.closedNow(); ++sent) {
    slow.send("x");
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_LT(sent, 400) << "a body of 50 bytes a second was read whole";
}

// Connections sending a body share the waiting connections' three quarters of the slots: a new
// one closes the one furthest behind (the body with the fewest bytes for its time), so a request
// that arrives whole is served while slow bodies try to hold every slot, and a body that keeps
// up is read whole.
TEST(SlowClients, SlowBodiesLeaveRoomForRequestsThatArriveWhole) {
  TestServer server(smallSeed(), bodyLimits(4, std::chrono::seconds(600), 100));
  // In the order they connect; each is answered once, so that it surely waits after that.
  const std::vector<std::size_t> sentOf = {1, 5000, 2000, 3000};
  std::vector<std::unique_ptr<Client>> bodies;
  for (const std::size_t sent : sentOf) {
    bodies.push_back(std::make_unique<Client>(server.port()));
    bodies.back()->send(kWhole);
    ASSERT_TRUE(bodies.back()->receive("\r\n\r\n1")) << sent;
    bodies.back()->send(postHeader(10000) + std::string(sent, ' '));
  }
  EXPECT_TRUE(bodies[0]->untilClosed().has_value()) << "the slowest body kept its slot";
  const std::string whole = rawExchange(server.port(), kWholeThenClose);
  EXPECT_EQ(whole.rfind("HTTP/1.1 200", 0), 0u) << whole;
  bodies[1]->send(std::string(10000 - 5000, ' '));
  EXPECT_TRUE(bodies[1]->receive("HTTP/1.1 ")) << "the fastest body was not read whole";
}

}  // namespace
}  // namespace qinghe::server::test
