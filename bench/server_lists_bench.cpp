// The store lists (nearby, area, search) through the request handler on the synthetic data of
// bench/synthetic_stores.h, first and tenth pages, at 10 000, 100 000 and 1 000 000 stores: a
// page should cost about the same at every size.
#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>

#include "bench/synthetic_stores.h"
#include "server/api/api.h"
#include "server/storage/storage.h"

namespace {

using namespace qinghe::server;

std::shared_ptr<Database> databaseOf(std::size_t count) {
  static std::map<std::size_t, std::shared_ptr<Database>> built;
  if (auto it = built.find(count); it != built.end()) return it->second;
  // Written once per size and kept in the temporary folder for later runs.
  const auto dir = std::filesystem::temp_directory_path() /
                   ("qinghe-lists-bench-v" + std::to_string(qinghe::bench::kSyntheticVersion) +
                    "-" + std::to_string(count));
  const bool written = std::filesystem::exists(dir / "complete");
  if (!written) {
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
  }
  auto db = std::shared_ptr<Database>(openDatabase("sqlite:" + (dir / "bench.db").string()));
  if (!written) {
    auto storage = db->connect();
    storage->maintenance().seed(qinghe::bench::syntheticReferenceData());
    constexpr std::size_t kBatch = 50000;
    for (std::size_t first = 0; first < count; first += kBatch)
      storage->maintenance().seed(
          qinghe::bench::syntheticStores(first, std::min(kBatch, count - first)));
    std::ofstream(dir / "complete") << "synthetic stores\n";
  }
  built[count] = db;
  return db;
}

struct Case {
  const char* name;
  const char* path;
  const char* body;
  int page;
};

const Case kCases[] = {
    {"nearby/all/distance", "meal/test/countyallDistance",
     R"({"name":"台北市","lat2":"25.0418","lon2":"121.5437","typename":"","sort":"1"})", 1},
    {"nearby/全素/distance", "meal/test/countyallDistance",
     R"({"name":"台北市","lat2":"25.0418","lon2":"121.5437","typename":"全素","sort":"1"})", 1},
    {"nearby/全素/rating", "meal/test/countyallDistance",
     R"({"name":"台北市","lat2":"25.0418","lon2":"121.5437","typename":"全素","sort":"2"})", 1},
    {"nearby/全素/distance/p10", "meal/test/countyallDistance",
     R"({"name":"台北市","lat2":"25.0418","lon2":"121.5437","typename":"全素","sort":"1"})", 10},
    {"nearby/全素/rating/p10", "meal/test/countyallDistance",
     R"({"name":"台北市","lat2":"25.0418","lon2":"121.5437","typename":"全素","sort":"2"})", 10},
    {"area/county/全素", "meal/test/countyall", R"({"name":"台北市","kind":"1","type":"全素"})", 1},
    {"area/county/全素/p10", "meal/test/countyall", R"({"name":"台北市","kind":"1","type":"全素"})",
     10},
    {"area/town", "meal/test/countyall", R"({"name":"台北市,大安區","kind":"2","type":""})", 1},
    {"search/菩提", "meal/test/storesall", R"({"name":"菩提","lat2":"25.0418","lon2":"121.5437"})",
     1},
    {"search/菩提/p10", "meal/test/storesall",
     R"({"name":"菩提","lat2":"25.0418","lon2":"121.5437"})", 10},
    {"search/素食", "meal/test/storesall", R"({"name":"素食","lat2":"25.0418","lon2":"121.5437"})",
     1},
    {"search/蓮心素食館", "meal/test/storesall",
     R"({"name":"蓮心素食館","lat2":"25.0418","lon2":"121.5437"})", 1},
};

std::string urlencode(const std::string& text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    if (std::isalnum(c)) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

void BM_List(benchmark::State& state) {
  const Case& c = kCases[state.range(0)];
  state.SetLabel(c.name);
  auto db = databaseOf(static_cast<std::size_t>(state.range(1)));
  auto storage = db->connect();
  ApiContext context;
  context.tokens = PageTokenSigner("bench-secret-0123456789abcdef");
  const std::string base = std::string("/v1/") + c.path + "?User=bench";
  std::string target = base;
  for (int page = 1; page < c.page; ++page) {
    const Response r = handleRequest(makeRequest("POST", target, c.body), *storage, context);
    const auto token = nlohmann::json::parse(r.body).value("nextPageToken", "");
    if (token.empty()) {
      state.SkipWithError("too few pages");
      return;
    }
    target = base + "&pageToken=" + urlencode(token);
  }
  const Request request = makeRequest("POST", target, c.body);
  handleRequest(request, *storage, context);  // loads the lists
  for (auto _ : state) {
    Response r = handleRequest(request, *storage, context);
    if (r.status != 200) state.SkipWithError("status not 200");
    benchmark::DoNotOptimize(r.body);
  }
  state.SetItemsProcessed(state.iterations());
}

void cases(benchmark::internal::Benchmark* b) {
  for (long count : {10000L, 100000L, 1000000L}) {
    for (long i = 0; i < static_cast<long>(std::size(kCases)); ++i)
      b->Args({i, count});
  }
}
BENCHMARK(BM_List)->Apply(cases)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
