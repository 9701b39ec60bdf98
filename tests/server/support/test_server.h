#pragma once

#include <nlohmann/json.hpp>

#include <atomic>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "server/api/api.h"
#include "server/http/http_server.h"
#include "server/storage/storage.h"

namespace qinghe::server {

// Shows a result in a test's failure message.
inline void PrintTo(const Result<Done>& result, std::ostream* out) {
  *out << (result ? std::string_view("done") : kindName(result.error().kind));
}

}  // namespace qinghe::server

namespace qinghe::server::test {

// What a storage call that was done gives.
inline const Result<Done> kDone{Done{}};

// The bytes of the file at `path`; empty when it cannot be read.
std::string fileText(const std::filesystem::path& path);

// A temporary folder removed with its contents on destruction.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

struct Reply {
  int status = 0;
  std::string contentType;
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;  // as received
  nlohmann::json json() const;  // discarded value when the body is not JSON
  // The first value of the header `name` (any case); "" when absent.
  std::string header(const std::string& name) const;
};

// One HTTP/1.1 request over a fresh loopback connection; the answer to HEAD has no body.
Reply httpRequest(unsigned short port, const std::string& method, const std::string& target,
                  const std::string& body = {},
                  const std::map<std::string, std::string>& headers = {});
// Sends raw bytes and returns everything the server answers until it closes (or 5 s pass).
std::string rawExchange(unsigned short port, const std::string& bytes);

// `qinghe-server ARGS...` run in this process through its command line.
struct CommandRun {
  int status = 0;
  std::string out;
  std::string err;
};
CommandRun runServerCommand(const std::vector<std::string>& args);

// Percent-encodes every byte that is not an ASCII letter or digit, as the app does.
std::string urlencode(const std::string& text);

// A small fixed data set: areas, types, 25 stores in 高雄市左營區 at growing distances from
// kOrigin (keys k01..k25), 3 stores in 台北市 (t1..t3), activities and videos.
SeedData smallSeed();
inline constexpr double kOriginLat = 22.666634;
inline constexpr double kOriginLon = 120.304028;

// Writes `stores` as seeding does, each replacing the store of its key, without an audit entry.
inline void seedStores(Storage& storage, std::vector<Store> stores) {
  SeedData data;
  data.stores = std::move(stores);
  storage.maintenance().seed(data);
}

// The operator, reason and time of an audited write that sets up a test's data.
inline ActionBy testOperator(std::string reason = "test setup") {
  return {"test", std::move(reason), 1700000000};
}

// Changes the server's options and the handler's context before the server starts.
using TestServerSetup = std::function<void(ServerOptions&, ApiContext&)>;

// The server in this process on a free loopback port with a temporary database.
class TestServer {
 public:
  explicit TestServer(const SeedData& seed = smallSeed(), const TestServerSetup& setup = {});
  ~TestServer();

  unsigned short port() const { return port_; }
  Storage& storage() { return *direct_; }
  std::atomic<std::int64_t>& clock() { return clock_; }
  const std::filesystem::path& dataDir() const { return dir_.path(); }
  // The URL of the database the server uses.
  const std::string& databaseUrl() const { return url_; }

  Reply get(const std::string& target) { return httpRequest(port_, "GET", target); }
  Reply post(const std::string& target, const nlohmann::json& body) {
    return httpRequest(port_, "POST", target, body.dump());
  }

 private:
  TempDir dir_;
  std::string url_;
  std::shared_ptr<Database> db_;
  std::unique_ptr<Storage> direct_;
  std::shared_ptr<ApiContext> context_;
  std::atomic<std::int64_t> clock_{1700000000};
  std::unique_ptr<HttpServer> server_;
  unsigned short port_ = 0;
};

}  // namespace qinghe::server::test
