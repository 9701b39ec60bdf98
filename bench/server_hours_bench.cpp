// Reading every store's opening hours and rest days, and telling whether each is open, at
// 10 000 and 100 000 synthetic stores. The target: every store's hours read in under 100 ms at
// 100 000 stores (release build).
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/synthetic_stores.h"
#include "server/stores/opening_hours.h"

namespace {

using qinghe::server::Store;

const std::vector<Store>& storesOf(std::size_t n) {
  static std::vector<Store> stores;
  if (stores.size() != n) stores = qinghe::bench::syntheticStores(0, n).stores;
  return stores;
}

void readAllHours(benchmark::State& state) {
  const auto& stores = storesOf(static_cast<std::size_t>(state.range(0)));
  std::size_t readable = 0;
  for (auto _ : state) {
    readable = 0;
    for (const Store& s : stores) {
      const auto hours = qinghe::server::readOpeningHours(s.openingHours);
      const auto rest = qinghe::server::readRestDays(s.restDays);
      readable += hours.read && rest.read;
      benchmark::DoNotOptimize(hours);
      benchmark::DoNotOptimize(rest);
    }
  }
  state.counters["readable"] = static_cast<double>(readable);
  state.counters["stores"] = static_cast<double>(stores.size());
}
BENCHMARK(readAllHours)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void openStatusOfAll(benchmark::State& state) {
  const auto& stores = storesOf(static_cast<std::size_t>(state.range(0)));
  const std::int64_t now = 1793678400;  // 2026-11-03 12:00 in Taiwan
  std::size_t open = 0;
  for (auto _ : state) {
    open = 0;
    for (const Store& s : stores) {
      const auto status = qinghe::server::openStatus(s.openingHours, s.restDays, now);
      open += status.state == qinghe::server::OpenState::Open;
    }
  }
  state.counters["open"] = static_cast<double>(open);
}
BENCHMARK(openStatusOfAll)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
