#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "server/console/console.h"
#include "server/console/console_password.h"
#include "server/storage/storage.h"
#include "support/nginx_process.h"
#include "support/server_process.h"
#include "support/test_database.h"
#include "support/test_server.h"
#include "support/tls_client.h"

namespace qinghe::server::test {
namespace {

using nlohmann::json;
using Clock = std::chrono::steady_clock;

constexpr int kProcesses = 3;

double secondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Calls `done` every 20 ms until it holds; false when `limit` passes first.
bool waitUntil(const std::function<bool()>& done,
               std::chrono::seconds limit = std::chrono::seconds(30)) {
  const auto until = Clock::now() + limit;
  while (!done()) {
    if (Clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

// `text` with `from` replaced by `to`, which must be there.
void replaceIn(std::string& text, const std::string& from, const std::string& to) {
  const auto at = text.find(from);
  ASSERT_NE(at, std::string::npos) << "no \"" << from << "\" in qinghe-balance.conf";
  text.replace(at, from.size(), to);
}

// The answers of /v1/ requests a process has counted in its metrics, read from it directly.
long answeredByApp(unsigned short port) {
  long total = 0;
  try {
    std::istringstream lines(httpRequest(port, "GET", "/metrics").body);
    for (std::string line; std::getline(lines, line);) {
      if (line.rfind("qinghe_http_requests_total{route=\"/v1/", 0) != 0) continue;
      total += std::stol(line.substr(line.rfind(' ') + 1));
    }
  } catch (const std::exception&) {
    return -1;
  }
  return total;
}

// Three server processes on one PostgreSQL database with the demo data, each on a fixed port of
// its own, behind tools/nginx/qinghe-balance.conf as it is but for its ports and certificate.
struct BalancedProcesses {
  TempDir dir;
  TempDir nginxDir;
  std::string url;
  std::vector<std::string> serverArgs;
  std::array<unsigned short, kProcesses> ports{};
  std::array<std::unique_ptr<TempDir>, kProcesses> data;
  std::array<std::unique_ptr<ServerProcess>, kProcesses> servers;
  unsigned short httpsPort = 0;
  std::unique_ptr<NginxProcess> nginx;
  std::vector<std::string> storeKeys;

  explicit BalancedProcesses(const std::vector<std::string>& extraArgs = {}) {
    url = testDatabaseUrl(dir.path(), "shared.db");
    const CommandRun seeded = runServerCommand(
        {"seed-demo", "--database", url, "--data", (dir.path() / "seed").string()});
    EXPECT_EQ(seeded.status, 0) << seeded.err;
    for (const auto& row :
         openDatabase(url)->connect()->maintenance().allStores(StoreState::Listed))
      storeKeys.push_back(row.store.key);
    std::sort(storeKeys.begin(), storeKeys.end());
    serverArgs = {"--database",
                  url,
                  "--threads",
                  "2",
                  "--blocking-threads",
                  "2",
                  "--behind-proxy",
                  "--max-connections-per-client",
                  "512"};
    serverArgs.insert(serverArgs.end(), extraArgs.begin(), extraArgs.end());
    for (int i = 0; i < kProcesses; ++i) {
      data[i] = std::make_unique<TempDir>();
      ports[i] = freeFixedPort();
      start(i);
    }
  }

  // Starts process i on its port; false when it did not come up.
  bool start(int i) {
    servers[i] = std::make_unique<ServerProcess>(data[i]->path(), serverArgs, ports[i]);
    return servers[i]->port() == ports[i];
  }

  // nginx on tools/nginx/qinghe-balance.conf; false (with the test failed) when it does not
  // answer.
  bool startNginx() {
    std::ifstream in(std::string(QINGHE_SOURCE_DIR) + "/tools/nginx/qinghe-balance.conf");
    std::stringstream source;
    source << in.rdbuf();
    std::string site = source.str();
    httpsPort = freeFixedPort();
    const std::string d = nginxDir.path().string();
    replaceIn(site, "listen 443 ssl http2;",
              "listen 127.0.0.1:" + std::to_string(httpsPort) + " ssl http2;");
    replaceIn(site, "listen 80;", "listen 127.0.0.1:" + std::to_string(freeFixedPort()) + ";");
    replaceIn(site, "listen [::]:80;\n", "");
    replaceIn(site, "listen [::]:443 ssl http2;\n", "");
    for (int i = 0; i < kProcesses; ++i) {
      replaceIn(site, "server 127.0.0.1:" + std::to_string(8818 + i) + " ",
                "server 127.0.0.1:" + std::to_string(ports[i]) + " ");
    }
    replaceIn(site, "ssl_certificate /etc/letsencrypt/live/qinghe.example/fullchain.pem;",
              "ssl_certificate " + d + "/cert.pem;");
    replaceIn(site, "ssl_certificate_key /etc/letsencrypt/live/qinghe.example/privkey.pem;",
              "ssl_certificate_key " + d + "/key.pem;");
    if (::testing::Test::HasFailure()) return false;
    if (!makeCertificate(nginxDir.path())) {
      ADD_FAILURE() << "openssl could not make a certificate";
      return false;
    }
    nginx = std::make_unique<NginxProcess>(nginxDir.path(), site);
    TlsClient probe(httpsPort);
    const bool up = waitUntil([&] {
      const auto r = probe.request("GET", "/v1/version");
      return r && r->status == 200;
    });
    EXPECT_TRUE(up) << "nginx does not answer: " << nginx->errorLog();
    return up;
  }

  // The end of nginx's error log, for a failure's message.
  std::string nginxLog() const {
    const std::string log = nginx ? nginx->errorLog() : "";
    return "\nnginx's error log: " + log.substr(log.size() > 3000 ? log.size() - 3000 : 0);
  }

  // Waits until process i has answered `count` more /v1/ requests (from nginx) than `before`.
  bool answersAgain(int i, long before, long count = 20) {
    return waitUntil([&] { return answeredByApp(ports[i]) >= before + count; });
  }
};

// What the clients counted.
struct Tally {
  std::atomic<long> reads{0};
  std::atomic<long> failedReads{0};
  std::atomic<long> writes{0};  // answered 2xx
  std::atomic<long> failedWrites{0};
  std::mutex mutex;
  std::vector<std::string> faults;  // the first few failures, for the message

  void fault(std::string what) {
    std::lock_guard lock(mutex);
    if (faults.size() < 10) faults.push_back(std::move(what));
  }
  std::string faultText() {
    std::lock_guard lock(mutex);
    std::string out;
    for (const auto& f : faults)
      out += "\n  " + f;
    return out;
  }
};

std::string described(const std::string& request, const std::optional<Reply>& r) {
  if (!r) return request + ": no answer";
  return request + ": " + std::to_string(r->status) + " " + r->body.substr(0, 120);
}

bool succeeded(const std::optional<Reply>& r) {
  return r && r->status >= 200 && r->status < 300 && !r->json().value("error", false);
}

// One device's writes: its n-th write is a favourite (n % 3 == 0), a rating or a report of the
// store n / 3, so that each is the only write of its kind by the device on that store.
struct Device {
  int index = 0;
  std::string id;
  int next = 0;
  std::vector<int> answered;  // the writes answered 2xx, by n
};

int starOf(const Device& d, int n) {
  return 1 + (n / 3 + d.index) % 5;
}

std::pair<std::string, json> writeOf(const Device& d, int n, const std::string& key) {
  switch (n % 3) {
    case 0:
      return {"/v1/favorites/test/favorites?User=" + d.id, json{{"type", "meal"}, {"to", key}}};
    case 1:
      return {"/v1/score/test/score?User=" + d.id, json{{"to", key}, {"star", starOf(d, n)}}};
    default:
      return {"/v1/closed/test/closed?User=" + d.id,
              json{{"to", key}, {"types", 1 + n % 2}, {"remark", ""}}};
  }
}

// Reads and writes through nginx on threads of their own until stop().
class Load {
 public:
  Load(const BalancedProcesses& p, int readers, int devices) : p_(p) {
    for (int i = 0; i < devices; ++i)
      devices_.push_back(Device{i, "balance-device-" + std::to_string(i), 0, {}});
    for (int i = 0; i < readers; ++i)
      threads_.emplace_back([this, i] { read(i); });
    for (auto& d : devices_)
      threads_.emplace_back([this, &d] { write(d); });
  }
  ~Load() { stop(); }

  void stop() {
    stopping_ = true;
    for (auto& t : threads_) {
      if (t.joinable()) t.join();
    }
  }

  // Every write answered 2xx, read back through nginx: the store's page shows the device's
  // favourite and rating, and the report made again is refused as a repeat. Returns the
  // writes not found.
  long lostWrites() {
    std::atomic<long> lost{0};
    std::vector<std::thread> checks;
    for (auto& d : devices_) {
      checks.emplace_back([this, &d, &lost] {
        TlsClient client(p_.httpsPort);
        for (const int n : d.answered) {
          const std::string& key = p_.storeKeys[static_cast<std::size_t>(n / 3)];
          if (n % 3 == 2) {
            const auto [target, body] = writeOf(d, n, key);
            const auto r = client.request("POST", target, body.dump());
            if (!r || r->status != 409) {
              ++lost;
              tally.fault("report " + d.id + " " + key + " read back " + described(target, r));
            }
            continue;
          }
          const std::string target = "/v1/meal/test/InsidePages/" + key + "?User=" + d.id;
          const auto r = client.request("GET", target);
          const json page = r ? r->json() : json();
          const bool found = r && r->status == 200 && page.contains("result") &&
                             !page["result"].empty() &&
                             (n % 3 == 0 ? !page["result"][0]["check"].empty()
                                         : page["result"][0]["score"] == starOf(d, n));
          if (!found) {
            ++lost;
            tally.fault((n % 3 == 0 ? "favourite " : "rating ") + d.id + " " + key + ": " +
                        described(target, r));
          }
        }
      });
    }
    for (auto& t : checks)
      t.join();
    return lost;
  }

  Tally tally;

 private:
  void read(int reader) {
    TlsClient client(p_.httpsPort);
    const std::string device = "balance-reader-" + std::to_string(reader);
    const json nearby = {
        {"name", "高雄市"}, {"lat2", "22.666634"}, {"lon2", "120.304028"}, {"typename", ""}};
    for (std::size_t n = 0; !stopping_; ++n) {
      std::optional<Reply> r;
      std::string what;
      if (n % 2 == 0) {
        what = "/v1/meal/test/InsidePages/" + p_.storeKeys[n / 2 % p_.storeKeys.size()] +
               "?User=" + device;
        r = client.request("GET", what);
      } else {
        what = "/v1/meal/test/countyallDistance?User=" + device;
        r = client.request("POST", what, nearby.dump());
      }
      if (r && r->status == 200 && r->json().contains("result")) {
        ++tally.reads;
      } else {
        ++tally.failedReads;
        tally.fault(described(what, r));
      }
    }
  }

  void write(Device& d) {
    TlsClient client(p_.httpsPort);
    while (!stopping_ && static_cast<std::size_t>(d.next) < 3 * p_.storeKeys.size()) {
      const int n = d.next++;
      const auto [target, body] = writeOf(d, n, p_.storeKeys[static_cast<std::size_t>(n / 3)]);
      const auto r = client.request("POST", target, body.dump());
      if (succeeded(r)) {
        d.answered.push_back(n);
        ++tally.writes;
      } else {
        ++tally.failedWrites;
        tally.fault(described(target, r));
      }
    }
  }

  const BalancedProcesses& p_;
  std::atomic<bool> stopping_{false};
  std::vector<Device> devices_;  // not resized once the threads run
  std::vector<std::thread> threads_;
};

// Why the tests cannot run here; "" when they can.
std::string whyNot() {
  if (!testOnPostgres()) return "several processes share a database on PostgreSQL only";
  if (nginxProgram().empty()) return "nginx is not installed";
  return "";
}

// Twenty devices write and four clients read through nginx while one process is killed with
// SIGKILL and started again: every write answered 2xx is in the database, and no read fails.
TEST(BehindNginx, ASigkilledProcessLosesNoAnsweredWriteAndNoRead) {
  if (const std::string why = whyNot(); !why.empty()) GTEST_SKIP() << why;
  BalancedProcesses p({"--writes-per-minute", "0"});
  for (int i = 0; i < kProcesses; ++i)
    ASSERT_EQ(p.servers[i]->port(), p.ports[i]) << p.servers[i]->startOutput();
  ASSERT_TRUE(p.startNginx());
  const auto started = Clock::now();
  Load load(p, 4, 20);
  ASSERT_TRUE(waitUntil([&] { return load.tally.writes >= 500; })) << load.tally.faultText();
  const double warm = secondsSince(started);
  const long writesBefore = load.tally.writes;
  const auto killed = Clock::now();
  const int status = p.servers[1]->kill(SIGKILL);
  EXPECT_TRUE(WIFSIGNALED(status));
  EXPECT_TRUE(waitUntil([&] { return load.tally.writes >= writesBefore + 500; }));
  const double withTwo = secondsSince(killed);
  const auto restarted = Clock::now();
  ASSERT_TRUE(p.start(1)) << p.servers[1]->startOutput();
  EXPECT_TRUE(p.answersAgain(1, 0)) << "nginx sends the restarted process nothing";
  const double back = secondsSince(restarted);
  load.stop();
  const auto checked = Clock::now();
  const long lost = load.lostWrites();
  std::printf(
      "reads %ld (failed %ld), writes answered %ld (failed %ld); %.1f s to the kill, %.1f s on two "
      "processes, %.1f s until the restarted one answers, %.1f s to read back%s\n",
      load.tally.reads.load(), load.tally.failedReads.load(), load.tally.writes.load(),
      load.tally.failedWrites.load(), warm, withTwo, back, secondsSince(checked),
      load.tally.faultText().c_str());
  EXPECT_EQ(lost, 0) << load.tally.faultText();
  EXPECT_EQ(load.tally.failedReads, 0) << load.tally.faultText() << p.nginxLog();
  EXPECT_GT(load.tally.reads, 0);
}

// Four clients read (and twenty devices write) through nginx while each process in turn is
// stopped with SIGTERM and started again on its port: no read fails, every process exits 0,
// every answered write is kept, and nginx takes each process back.
TEST(BehindNginx, StoppingAndRestartingEachProcessInTurnFailsNoRead) {
  if (const std::string why = whyNot(); !why.empty()) GTEST_SKIP() << why;
  BalancedProcesses p({"--writes-per-minute", "0"});
  for (int i = 0; i < kProcesses; ++i)
    ASSERT_EQ(p.servers[i]->port(), p.ports[i]) << p.servers[i]->startOutput();
  ASSERT_TRUE(p.startNginx());
  Load load(p, 4, 20);
  ASSERT_TRUE(waitUntil([&] { return load.tally.reads >= 100; })) << load.tally.faultText();
  for (int i = 0; i < kProcesses; ++i) {
    const auto stopping = Clock::now();
    const int status = p.servers[i]->kill(SIGTERM);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "process " << i << ": " << status;
    const double stopped = secondsSince(stopping);
    const auto starting = Clock::now();
    ASSERT_TRUE(p.start(i)) << p.servers[i]->startOutput();
    EXPECT_TRUE(p.answersAgain(i, 0)) << "nginx sends the restarted process " << i << " nothing";
    std::printf("process %d: stopped in %.2f s, answering through nginx again %.2f s later\n", i,
                stopped, secondsSince(starting));
  }
  load.stop();
  const long lost = load.lostWrites();
  std::printf("reads %ld (failed %ld), writes answered %ld (failed %ld)%s\n",
              load.tally.reads.load(), load.tally.failedReads.load(), load.tally.writes.load(),
              load.tally.failedWrites.load(), load.tally.faultText().c_str());
  EXPECT_EQ(load.tally.failedReads, 0) << load.tally.faultText() << p.nginxLog();
  EXPECT_EQ(lost, 0) << load.tally.faultText();
}

// A console session signed in on one process is honoured by the others, and a device's writes
// within a minute are counted over every process: the limit (6 here) holds wherever the next
// write goes.
TEST(BehindNginx, ConsoleSessionsAndWriteLimitsHoldAcrossProcesses) {
  if (!testOnPostgres()) GTEST_SKIP() << "several processes share a database on PostgreSQL only";
  BalancedProcesses p({"--writes-per-minute", "6"});
  for (int i = 0; i < kProcesses; ++i)
    ASSERT_EQ(p.servers[i]->port(), p.ports[i]) << p.servers[i]->startOutput();
  Operator op;
  op.name = "balancer";
  op.passwordHash = hashPassword("balancer-password-1", ScryptCost{10, 8, 1});
  op.mustChangePassword = false;
  op.passwordVersion = 1;
  op.createdAt = 1700000000;
  ASSERT_TRUE(openDatabase(p.url)->connect()->console().addOperator(
      op, {kCommandLineOperator, "", op.createdAt}));

  const Reply signedIn =
      httpRequest(p.ports[0], "POST", "/admin/login", "name=balancer&password=balancer-password-1",
                  {{"Content-Type", "application/x-www-form-urlencoded"}});
  ASSERT_EQ(signedIn.status, 200) << signedIn.body;
  const std::string setCookie = signedIn.header("Set-Cookie");
  const std::string cookie = setCookie.substr(0, setCookie.find(';'));
  ASSERT_EQ(cookie.rfind("qh_console=", 0), 0u) << setCookie;
  for (int i = 0; i < kProcesses; ++i) {
    const Reply session =
        httpRequest(p.ports[i], "GET", "/admin/api/session", "", {{"Cookie", cookie}});
    EXPECT_EQ(session.status, 200) << "process " << i << ": " << session.body;
    EXPECT_EQ(session.json().value("operator", ""), "balancer") << "process " << i;
  }

  const auto favourite = [&](int process, int store) {
    return httpRequest(p.ports[process], "POST", "/v1/favorites/test/favorites?User=limited",
                       json{{"type", "meal"}, {"to", p.storeKeys[store]}}.dump());
  };
  for (int n = 0; n < 6; ++n) {
    const Reply r = favourite(n % kProcesses, n);
    EXPECT_EQ(r.status, 200) << "write " << n << " on process " << n % kProcesses << ": " << r.body;
  }
  for (int i = 0; i < kProcesses; ++i) {
    const Reply r = favourite(i, 10 + i);
    EXPECT_EQ(r.status, 429) << "the seventh write, on process " << i << ": " << r.body;
  }
}

}  // namespace
}  // namespace qinghe::server::test
