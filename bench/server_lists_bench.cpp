// The store lists (nearby, area, search) through the request handler on the synthetic data of
// bench/synthetic_stores.h, first and tenth pages, at 10 000, 100 000 and 1 000 000 stores: a
// page should cost about the same at every size. BM_ListWhileRefreshing times one list read
// while another connection writes: a rating every 2 ms (small refreshes) or an import of 6 000
// stores at a time (each too many changes to read one by one: the lists load again).
#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <thread>
#include <vector>

#include "bench/synthetic_stores.h"
#include "server/api/api.h"
#include "server/storage/storage.h"

namespace {

using namespace qinghe::server;

// Within one run, benchmarks of the same size share one open Database, held by the static map
// until the program ends; each caller makes its own connection from it.
std::shared_ptr<Database> databaseOf(std::size_t count) {
  static std::map<std::size_t, std::shared_ptr<Database>> built;
  if (auto it = built.find(count); it != built.end()) return it->second;
  // Written once per size and kept in the temporary folder for later runs.
  const auto dir = std::filesystem::temp_directory_path() /
                   ("qinghe-lists-bench-v" + std::to_string(qinghe::bench::kSyntheticVersion) +
                    "-" + std::to_string(count));
  // The marker file is written after the last batch. A run stopped halfway leaves a folder without
  // it, and the next run deletes that folder and starts again. A new kSyntheticVersion changes the
  // folder name, so data of an older version isn't picked up.
  const bool written = std::filesystem::exists(dir / "complete");
  if (!written) {
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
  }
  auto db = std::shared_ptr<Database>(openDatabase("sqlite:" + (dir / "bench.db").string()));
  if (!written) {
    auto storage = db->connect();
    storage->maintenance().seed(qinghe::bench::syntheticReferenceData());
    // Generating in batches keeps at most 50 000 stores in memory at a time: 1 000 000 stores take
    // 20 batches, 10 000 a single short one.
    constexpr std::size_t kBatch = 50000;
    for (std::size_t first = 0; first < count; first += kBatch)
      storage->maintenance().seed(
          qinghe::bench::syntheticStores(first, std::min(kBatch, count - first)));
    std::ofstream(dir / "complete") << "synthetic stores\n";
  }
  built[count] = db;
  return db;
}

// One list request: the path below /v1/, the JSON body, and the page to time, counted from 1.
struct Case {
  const char* name;
  const char* path;
  const char* body;
  int page;
};

// The position in this array is the benchmark argument, and BM_ListWhileRefreshing takes entry 1
// by number, so new cases are best added at the end.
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

// Percent-encodes every byte that isn't a letter or digit, so a + in a page token becomes %2B and
// isn't read as a space. The bytes are unsigned because std::isalnum isn't defined for negative
// values and the shift has to give an index from 0 to 15.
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
  // A later page can only be reached through the token of the one before, so page 10 takes nine
  // untimed requests; for page 1 the loop doesn't run.
  for (int page = 1; page < c.page; ++page) {
    const Response r = handleRequest(makeRequest("POST", target, c.body), *storage, context);
    // A response without nextPageToken gives an empty string, which means the list ended before
    // the wanted page.
    const auto token = nlohmann::json::parse(r.body).value("nextPageToken", "");
    if (token.empty()) {
      state.SkipWithError("too few pages");
      return;
    }
    // Built from base and not from the previous target, so the address carries one token only.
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

// Registers 12 cases at 3 sizes, 36 benchmarks. Size is the outer loop, so all cases of one size
// run before the next database is needed.
void cases(benchmark::internal::Benchmark* b) {
  for (long count : {10000L, 100000L, 1000000L}) {
    for (long i = 0; i < static_cast<long>(std::size(kCases)); ++i)
      b->Args({i, count});
  }
}
BENCHMARK(BM_List)->Apply(cases)->Unit(benchmark::kMicrosecond);

// The first argument chooses the writer (0 for ratings, 1 for imports), the second the number of
// stores. The benchmark thread reads through its own connection while the writer thread uses
// another.
void BM_ListWhileRefreshing(benchmark::State& state) {
  const bool reloads = state.range(0) == 1;
  state.SetLabel(reloads ? "imports of 6000 stores" : "a rating every 2 ms");
  auto db = databaseOf(static_cast<std::size_t>(state.range(1)));
  auto storage = db->connect();
  ApiContext context;
  context.tokens = PageTokenSigner("bench-secret-0123456789abcdef");
  const Case& c = kCases[1];
  const Request request = makeRequest("POST", std::string("/v1/") + c.path + "?User=bench", c.body);
  handleRequest(request, *storage, context);  // loads the lists
  // The writes leave the data as it was: the same values come back every second round.
  std::vector<Store> stores;
  // The stores to import again are copied before the writer starts; if fewer than 6000 are listed,
  // all of them are used.
  if (reloads) {
    for (const auto& row : storage->maintenance().allStores(StoreState::Listed)) {
      stores.push_back(row.store);
      if (stores.size() == 6000) break;
    }
  }
  std::atomic<bool> writing{true};
  std::thread writer([&] {
    auto w = db->connect();
    for (int round = 0; writing; ++round) {
      if (reloads) {
        // Even rounds write the number ending in 1 and odd rounds the one ending in 0, so each
        // import really changes every copied store.
        for (auto& s : stores)
          s.phone = round % 2 ? "02-2700-0000" : "02-2700-0001";
        w->console().importStores(stores, {"bench", "reload", 1700000000 + round});
      } else {
        // The rating runs through 1 to 5 and starts over, so each write differs from the one
        // before. The pause follows the write, so the interval is 2 ms plus the time of the write;
        // imports follow each other without a pause.
        w->app().rate("bench-writer", "b0000001", 1 + round % 5, 1700000000 + round);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
    }
  });
  // The library reports only averages, which would hide the few slow reads that meet a refresh, so
  // each request is also timed by itself.
  std::vector<double> micros;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    Response r = handleRequest(request, *storage, context);
    micros.push_back(
        std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
            .count());
    if (r.status != 200) state.SkipWithError("status not 200");
    benchmark::DoNotOptimize(r.body);
  }
  // The writer uses this function's variables by reference, and destroying a thread that wasn't
  // joined ends the program, so it must stop before the function returns. It looks at the flag
  // between rounds only, so the join waits for a running import.
  writing = false;
  writer.join();
  std::sort(micros.begin(), micros.end());
  // Takes the sample at the rounded-down position in the sorted times: with 1000 samples, 0.99
  // gives index 989 and 0.5 gives 499.
  auto at = [&](double share) {
    return micros.empty() ? 0.0 : micros[static_cast<std::size_t>(share * (micros.size() - 1))];
  };
  state.counters["p50_us"] = at(0.5);
  state.counters["p99_us"] = at(0.99);
  state.counters["max_us"] = micros.empty() ? 0.0 : micros.back();
  state.SetItemsProcessed(state.iterations());
}
// Four combinations of writer and size. Wall-clock time decides how long each runs, because CPU
// time would leave out what a read spends waiting; at least three seconds give the percentiles
// enough samples.
BENCHMARK(BM_ListWhileRefreshing)
    ->ArgsProduct({{0, 1}, {10000, 100000}})
    ->MinTime(3)
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
