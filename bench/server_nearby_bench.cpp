// Nearby first page (countyallDistance) at 10 000 and 100 000 stores: the request handler alone,
// and full HTTP round trips over one keep-alive loopback connection (p50/p99 as counters).
#include <benchmark/benchmark.h>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <random>

#include "server/api/api.h"
#include "server/http/http_server.h"
#include "server/storage/storage.h"

namespace {

using namespace qinghe::server;
namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;

constexpr double kLat = 22.666634;
constexpr double kLon = 120.304028;

// A database of `count` stores: a quarter in 高雄市 around the default position, the rest spread
// over three other counties. Built once per size and kept for the process.
std::shared_ptr<Database> databaseOf(int count) {
  // Benchmark functions can be entered several times for one argument while the iteration count is
  // worked out; the map makes those later calls reuse the filled database instead of seeding it
  // again.
  static std::map<int, std::shared_ptr<Database>> built;
  if (auto it = built.find(count); it != built.end()) return it->second;
  const auto dir =
      std::filesystem::temp_directory_path() / ("qinghe-bench-" + std::to_string(count));
  // Files left by an earlier process go first, so that the seed below starts from an empty folder.
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  auto db = std::shared_ptr<Database>(openDatabase("sqlite:" + (dir / "bench.db").string()));
  SeedData seed;
  seed.areas = {
      {"台北市", {"中正區"}}, {"台中市", {"西區"}}, {"台南市", {"東區"}}, {"高雄市", {"左營區"}}};
  seed.restaurantTypes = {"全素", "蛋奶素", "中式", "西式", "小吃"};
  // The fixed seed repeats the same coordinates on each run with a given standard library, which
  // keeps timings comparable.
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> spread(-0.3, 0.3);
  const double centres[4][2] = {{25.04, 121.51}, {24.14, 120.68}, {22.99, 120.21}, {kLat, kLon}};
  const char* counties[4] = {"台北市", "台中市", "台南市", "高雄市"};
  for (int i = 0; i < count; ++i) {
    Store s;
    s.key = "b" + std::to_string(i);
    s.name = "基準店" + std::to_string(i);
    // Everything but the position follows from i. Store 7 gets c = 3, so 高雄市 and 左營區, with types 7
    // % 2 = 1 (蛋奶素) and 2 + 7 % 3 = 3 (西式).
    const int c = i % 4;
    s.county = counties[c];
    s.town = seed.areas[c].towns[0];
    s.types = {seed.restaurantTypes[i % 2], seed.restaurantTypes[2 + i % 3]};
    s.lat = centres[c][0] + spread(rng);
    s.lon = centres[c][1] + spread(rng);
    s.createdAt = 1600000000 + i;
    seed.stores.push_back(std::move(s));
  }
  db->connect()->maintenance().seed(seed);
  // Entered only after seeding, so an exception on the way leaves no half-filled database in the
  // map.
  built[count] = db;
  return db;
}

// lat2 and lon2 repeat kLat and kLon as text; change them together, or the query moves away from
// the cluster of 高雄市 stores.
const std::string kBody =
    R"({"name":"高雄市","lat2":"22.666634","lon2":"120.304028","typename":""})";
const std::string kTarget = "/v1/meal/test/countyallDistance?User=bench-device";

// The connection, context and request are made before the loop, so that only handleRequest and its
// result are timed.
void BM_NearbyHandler(benchmark::State& state) {
  auto db = databaseOf(static_cast<int>(state.range(0)));
  auto storage = db->connect();
  ApiContext context;
  context.tokens = PageTokenSigner("bench-secret-0123456789abcdef");
  const Request request = makeRequest("POST", kTarget, kBody);
  for (auto _ : state) {
    Response r = handleRequest(request, *storage, context);
    if (r.status != 200) state.SkipWithError("status not 200");
    benchmark::DoNotOptimize(r.body);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_NearbyHandler)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_NearbyHttp(benchmark::State& state) {
  auto db = databaseOf(static_cast<int>(state.range(0)));
  auto context = std::make_shared<ApiContext>();
  context->tokens = PageTokenSigner("bench-secret-0123456789abcdef");
  ServerOptions options;
  options.port = 0;
  options.threads = 2;
  options.log = false;
  options.handleSignals = false;
  // Each handler made here opens its own storage connection and keeps it alive through the shared
  // pointer it captures, as it does the context.
  HttpServer server(options, [db, context]() -> Handler {
    std::shared_ptr<Storage> storage = db->connect();
    return [storage, context](const Request& r) { return handleRequest(r, *storage, *context); };
  });
  // With port 0 the system picks a free port; the client below connects to the one start()
  // returns.
  const unsigned short port = server.start();
  net::io_context ioc;
  beast::tcp_stream stream(ioc);
  stream.connect(net::ip::tcp::endpoint(net::ip::make_address("127.0.0.1"), port));
  http::request<http::string_body> req{http::verb::post, kTarget, 11};
  req.set(http::field::host, "127.0.0.1");
  req.set(http::field::content_type, "application/json");
  req.body() = kBody;
  // Sets Content-Length from the body, so it must follow the assignment of the body.
  req.prepare_payload();
  // Lives across iterations because a read may take in more bytes than one response; the surplus
  // belongs to the next one.
  beast::flat_buffer buffer;
  std::vector<double> micros;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    http::write(stream, req);
    http::response<http::string_body> res;
    http::read(stream, buffer, res);
    micros.push_back(
        std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
            .count());
    if (res.result_int() != 200) state.SkipWithError("status not 200");
  }
  std::sort(micros.begin(), micros.end());
  if (!micros.empty()) {
    // Indexes into the sorted times: with 200 samples p50 is element 100 and p99 element 198.
    // Dividing by 1000 turns microseconds into milliseconds.
    state.counters["p50_ms"] = micros[micros.size() / 2] / 1000;
    state.counters["p99_ms"] = micros[std::min(micros.size() - 1, micros.size() * 99 / 100)] / 1000;
  }
  state.SetItemsProcessed(state.iterations());
  beast::error_code ec;
  stream.socket().shutdown(net::ip::tcp::socket::shutdown_both, ec);
  server.stop();
  server.wait();
}
// Wall time is what counts here: the server works on other threads, whose CPU time this thread's
// clock would miss.
BENCHMARK(BM_NearbyHttp)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
